// Converters kept per thread are closed when the thread ends. The test
// program stands between the code and the C library's iconv_open and
// iconv_close to see every converter opened and closed.
#include <dlfcn.h>
#include <iconv.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/codepage.h"
#include "common/texts.h"

namespace {
std::atomic<int> opened{0}, closed{0};
}

extern "C" iconv_t iconv_open(const char* to, const char* from) {
    using Open = iconv_t (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "iconv_open"));
    iconv_t cd = next(to, from);
    if (cd != reinterpret_cast<iconv_t>(-1)) ++opened;
    return cd;
}

extern "C" int iconv_close(iconv_t cd) {
    using Close = int (*)(iconv_t);
    static const auto next = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "iconv_close"));
    ++closed;
    return next(cd);
}

namespace nimbrel {
namespace {

TEST(CodePageThreads, AnEndedThreadClosesEveryConverterItOpened) {
    for (int bank : {0, kJapaneseBankOffset}) {
        SetTextBankOffsetForTests(bank);
        const int openedBefore = opened, closedBefore = closed;
        std::string wire, back;
        std::thread worker([&] {
            wire = ToWireBytes("AB");
            wire = ToWireBytes("AB");  // the second conversion reuses the thread's converter
            back = FromWireBytes({reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size()});
        });
        worker.join();
        EXPECT_EQ(back, "AB");
        EXPECT_EQ(opened - openedBefore, 2) << "bank " << bank;  // one each way
        EXPECT_EQ(closed - closedBefore, 2) << "bank " << bank;
    }
    SetTextBankOffsetForTests(0);
}

}  // namespace
}  // namespace nimbrel
