// The ready step when the host's core library cannot be found: the error
// is raised before any model or environment is known, so it sets no status
// and its line goes to the standard error stream.
#include <gtest/gtest.h>

#include <string>

#include "link/errors.h"
#include "loaders/tmd.h"

TEST(LinkReady, MissingCoreLibraryIsAnInitErrorOnStandardError)
{
    // This program loads host libraries only from explicit directories.
    ASSERT_EQ(tmdLibraryUnload(), 1);
    void *handle = nullptr;
    char msg[16] = "";
    ASSERT_EQ(vrlCreate(&handle, msg), 0);
    ::testing::internal::CaptureStderr();
    int dummyModel = 0;
    EXPECT_EQ(vrlReadyAPI(handle, &dummyModel), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("*** INIT ERROR: Can't initialize TMD: Could not load shared library libtcordclib64.dylib", 0),
              0u)
        << err;
    EXPECT_NE(err.find(kVrlSupportLine), std::string::npos);
    auto *link = static_cast<vrlLink *>(handle);
    EXPECT_EQ(link->model, nullptr);
    EXPECT_EQ(link->solver, nullptr);
    EXPECT_EQ(link->errorState->pendingKind, 0);
    vrlFree(&handle);
    EXPECT_EQ(handle, nullptr);
}
