// One fuzzing harness: a function of the bytes that must neither crash nor misbehave under the sanitizers.
// Built alone with libFuzzer (TENVARO_LIBFUZZER), it is the program's entry; in the normal test run every
// harness is registered by name and the replay test runs it over its corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);

struct Registrar
{
    Registrar(const char* name, Entry entry);
};

// The harness of that name, or null.
Entry Find(const std::string& name);

// A folder of this process for harnesses that must go through files.
std::string ScratchDir();

}  // namespace fuzz

#ifdef TENVARO_LIBFUZZER
#define TV_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#else
#define TV_FUZZ_TARGET(name)                                                                                        \
    static int name##_Entry(const std::uint8_t* data, std::size_t size);                                            \
    static const fuzz::Registrar name##_registrar(#name, name##_Entry);                                             \
    static int name##_Entry(const std::uint8_t* data, std::size_t size)
#endif
