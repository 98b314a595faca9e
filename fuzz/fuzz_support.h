// What every fuzz target needs: one Qt application on the offscreen platform, and a checked
// abort that libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <QString>

// Creates the QApplication (offscreen) once; call from LLVMFuzzerInitialize.
void StartQtOnce(int* Argc, char*** Argv);

// Reports What and aborts, so the fuzzer saves the input.
[[noreturn]] void FuzzFail(const char* What, const QString& Detail = {});

#define FUZZ_CHECK(Condition, Detail) \
    do { \
        if (!(Condition)) \
            FuzzFail(#Condition, Detail); \
    } while (0)
