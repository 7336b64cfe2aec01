// A small SAP system for the tests: answers the SOAP service for remote function calls on a free port of
// 127.0.0.1 (RFC_PING, the price and the address module from its fixture), checks user and password, fails on
// request (logon refused, connection dropped after some calls, a broken answer, a system failure) and keeps a
// journal of the calls it received.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class SapTestServer
{
public:
    struct Call
    {
        std::string function;
        std::map<std::string, std::string> params; // export parameters as sent (UTF-8)
        std::string user;
        std::string client;
        std::string language;
        std::string soapAction;
    };

    SapTestServer();
    ~SapTestServer();
    SapTestServer(const SapTestServer&) = delete;
    SapTestServer& operator=(const SapTestServer&) = delete;

    // Starts listening; false when no socket could be opened.
    bool Start();
    void Stop();
    int Port() const { return m_port; }
    std::string Url() const;

    // The one user the server lets in.
    void SetUser(const std::string& user, const std::string& password);
    // The price module refuses a customer the address fixture lacks (when it has addresses at all).
    // Lines "PRICE ean|kondm|kondi" and "ADDRESS kunnr|FIELD=value|..." ("#" starts a comment); false when the
    // file cannot be read.
    bool LoadFixture(const std::string& path);
    void SetPrice(const std::string& ean, const std::string& kondm, const std::string& kondi);
    void SetAddress(const std::string& kunnr, const std::map<std::string, std::string>& fields);

    // Every request is answered 401.
    void SetRefuseLogon(bool refuse) { m_refuse = refuse; }
    // After that many answered calls of the price module the server drops every connection and every later one
    // without answering (-1: never).
    void DropAfterPriceCalls(int calls) { m_dropAfter = calls; }
    // The price call with that number (1 = the first) is answered with something that is no SOAP.
    void BreakPriceCall(int number) { m_breakAt = number; }
    // Every price call is answered with something that is no SOAP.
    void BreakEveryPriceCall(bool on) { m_breakAll = on; }
    // Price answers carry that many blanks before their envelope (an answer without end, to the reader).
    void PadPriceAnswers(size_t bytes) { m_pad = bytes; }
    // The price call with that number is answered with a fault that names no exception of the module.
    void FailPriceCall(int number) { m_failAt = number; }

    std::vector<Call> Journal() const;
    void ClearJournal();

    // Writes an entry for this server into the logon list of the process's TENVARO_HOME.
    void WriteLogonEntry(const std::string& id, const std::string& client = "100") const;

private:
    void AcceptLoop();
    void Serve(int fd);
    std::string Answer(const std::string& body, const std::string& auth, const std::string& target,
                       const std::string& soapAction, int& status, bool& drop);

    int m_listen = -1;
    int m_port = 0;
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_workers;
    std::vector<int> m_clients;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_refuse{false};
    std::atomic<int> m_dropAfter{-1};
    std::atomic<int> m_breakAt{0};
    std::atomic<bool> m_breakAll{false};
    std::atomic<size_t> m_pad{0};
    std::atomic<int> m_failAt{0};
    int m_priceCalls = 0;
    bool m_down = false;
    std::string m_user = "tester";
    std::string m_password = "geheim";
    std::map<std::string, std::pair<std::string, std::string>> m_prices;
    std::map<std::string, std::map<std::string, std::string>> m_addresses;
    std::vector<Call> m_journal;
};

} // namespace testsupport
