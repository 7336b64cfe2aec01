// Remote function calls into an SAP system: the ten calls the program makes, spoken over SAP's SOAP interface for
// remote function calls (the ICF service /sap/bc/soap/rfc) by HTTP(S), not through SAP's own RFC library.
//
// A connection string names an entry of the logon list (docs/sap-logon.md: the server's address and client) and
// carries user, password and language; every call sends them with basic authentication. Texts handed in and out
// are 8-bit (Windows-1252) and SAP pads character fields with blanks. Passwords are kept in memory only, never
// logged and never part of an error text.
#pragma once

#include <cstddef>

// A connection: 0 is none.
using RfcHandle = unsigned long;
inline constexpr RfcHandle kRfcHandleNull = 0;

// Results of the calls.
enum RfcRc : int {
    RFC_OK = 0,
    RFC_FAILURE = 1,        // the call failed in a way not named below (a broken answer, a refused request)
    RFC_EXCEPTION = 2,      // the function module raised an exception (its name in the exception pointer)
    RFC_SYS_EXCEPTION = 3,  // the system refused or aborted the call (details by RfcLastErrorEx)
    RFC_CLOSED = 6,         // no connection (never opened, closed, or lost on the way)
    RFC_RETRY = 7,          // RfcListen: nothing arrived, the link is alive
};

// Parameter kinds: a character field and a packed decimal field.
inline constexpr unsigned RFC_TYPE_CHAR = 0;
inline constexpr unsigned RFC_TYPE_BCD = 2;

// What lies behind an error, for the words a user is given: the key says which step failed, the cause why.
enum RfcCause : int {
    RFC_CAUSE_NONE = 0,
    RFC_CAUSE_UNREACHABLE = 1,   // no server answered at the address (name unknown, nothing listening, no answer)
    RFC_CAUSE_CERTIFICATE = 2,   // the server's certificate (or the secure connection) was refused
    RFC_CAUSE_LOGON_REFUSED = 3, // the system refused user or password
    RFC_CAUSE_LOGON_ENTRY = 4,   // the logon id is not in the logon list, or its address may not carry a password
    RFC_CAUSE_NOT_SAP = 5,       // something answered, but not as an SAP system (a status, no envelope)
    RFC_CAUSE_CLOSED = 6,        // the connection was closed or lost before the call
    RFC_CAUSE_APPLICATION = 7,   // the function module raised an exception of its own
    RFC_CAUSE_SYSTEM = 8,        // the system aborted the call (a fault that names no exception of the module)
    RFC_CAUSE_PROGRAM = 9,       // the call itself was malformed (a name that is none)
    RFC_CAUSE_TOO_LARGE = 10,    // the answer was larger than the program reads (its limit in the message)
};

// The longest answer that is read, in bytes: a longer one fails with RFC_CAUSE_TOO_LARGE.
constexpr unsigned long RFC_MAX_ANSWER = 16UL << 20;

// The last error of the process.
struct RfcErrorInfo
{
    int group = 0;          // 1 logon, 2 communication, 3 the answer, 4 the function module, 5 the system
    char key[33] = {};      // "RFC_ERROR_LOGON_FAILURE", "RFC_ERROR_COMMUNICATION", ...
    char message[513] = {}; // what went wrong, as technical as it came (a transport's own text, a fault string)
    int cause = RFC_CAUSE_NONE;
};

// One entry of a parameter list; a list ends at an entry whose name is null.
struct RfcParameter
{
    const char* name = nullptr;
    unsigned nlen = 0;      // bytes of the name
    unsigned type = 0;      // RFC_TYPE_CHAR or RFC_TYPE_BCD
    unsigned leng = 0;      // bytes at addr
    void* addr = nullptr;
    unsigned decimals = 0;  // decimals of a packed field
};

// One entry of a table list; a list ends at an entry whose name is null. Tables are declared to the system; their
// lines are not exchanged by this layer (a handle of 0 receives nothing).
struct RfcTable
{
    const char* name = nullptr;
    unsigned nlen = 0;
    unsigned type = 0;
    unsigned leng = 0;      // line length
    void* ithandle = nullptr;
    int itmode = 0;
};

// The process's error handler (called with the failed operation's name when a connection breaks) and allocator.
struct RfcEnv
{
    void (*errorhandler)(const char* operation) = nullptr;
    void* (*allocate)(void* old, size_t size) = nullptr;
};

void RfcEnvironment(const RfcEnv* env);
// Opens a connection: "SAPLOGON_ID=\"id\" CLIENT=n USER=u PASSWD=p LANG=l". The logon entry's server is asked to
// answer once with these credentials; a refused logon gives key "RFC_ERROR_LOGON_FAILURE". 0 on failure, with the
// error in errorInfo (and for RfcLastErrorEx).
RfcHandle RfcOpenEx(const char* connectString, RfcErrorInfo* errorInfo);
// Asks whether the link still stands: RFC_RETRY when it does, RFC_FAILURE when it is broken.
RfcRc RfcListen(RfcHandle handle);
// Closes the connection; the null handle closes every connection of the process.
void RfcClose(RfcHandle handle);
// The last error of the process; returns its group.
int RfcLastErrorEx(RfcErrorInfo* errorInfo);
// Calls a function module and waits for its answer: export parameters are sent, import parameters filled (a
// character field padded with blanks to its length), tables declared. On RFC_EXCEPTION and RFC_SYS_EXCEPTION
// *exception points to the exception's name (valid until the next call on the handle).
RfcRc RfcCallReceive(RfcHandle handle, const char* function, RfcParameter* exporting, RfcParameter* importing,
                     RfcTable* tables, char** exception);
RfcRc RfcCallReceiveEx(RfcHandle handle, const char* function, RfcParameter* exporting, RfcParameter* importing,
                       RfcParameter* changing, RfcTable* tables, char** exception);
// A zeroed text buffer of length bytes and a terminating zero; released with RfcFreeString.
char* RfcAllocString(unsigned length);
void RfcFreeString(char* text);
// Packs a decimal text ("12.500", "-3") into outLength bytes of packed decimal with the given decimals (the
// text's decimals are rounded or padded to them). RFC_FAILURE for a text that is no number or does not fit.
RfcRc RfcConvertCharToBcd(const char* text, unsigned textLength, int* decimals, unsigned char* out,
                          unsigned outLength);
