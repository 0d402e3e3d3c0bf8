/*
 * Tests libraryPathOf, which names the file of the loaded object that holds an address, and
 * DynamicLibrary, which opens a shared library, resolves symbols, reports failures through
 * error(), and gives up its handle by move or release. Known answers come from this program's own
 * path and from libc's getenv.
 */
#include "platform/os/library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "platform/os/files.h"

namespace {

int functionInThisProgram() {
    return 42;
}

// Looked up at run time so that it is libc's own address, never a stub in this program.
const void* addressInLibc() {
    return dlsym(RTLD_DEFAULT, "getenv");
}

std::string thisProgram() {
    // realpath with a null buffer allocates the result with malloc, hence the free. A failure
    // yields an empty path.
    char* resolved = realpath("/proc/self/exe", nullptr);
    std::string path = resolved ? resolved : "";
    free(resolved);
    return path;
}

TEST(LibraryPath, FindsTheObjectHoldingAnAddress) {
    const std::string program =
        os::libraryPathOf(reinterpret_cast<const void*>(&functionInThisProgram));
    EXPECT_EQ(program, thisProgram());

    // The libc path must be absolute, exist as a file, and have a folder that ends in a slash.
    const std::string libc = os::libraryPathOf(addressInLibc());
    ASSERT_FALSE(libc.empty());
    EXPECT_EQ(libc.front(), '/');
    EXPECT_NE(libc.find("libc"), std::string::npos) << libc;
    EXPECT_TRUE(os::fileExists(libc));
    EXPECT_EQ(os::folderOf(libc).back(), '/');

    // Neither a stack address nor null lies inside a loaded object, so both give an empty string.
    int onTheStack = 0;
    EXPECT_EQ(os::libraryPathOf(&onTheStack), "");
    EXPECT_EQ(os::libraryPathOf(nullptr), "");
}

TEST(DynamicLibrary, ReportsLoadAndSymbolFailures) {
    os::DynamicLibrary library;
    EXPECT_FALSE(library.open("/nonexistent/folder/libnothing.so"));
    EXPECT_FALSE(library.isOpen());
    EXPECT_NE(library.error().find("libnothing.so"), std::string::npos) << library.error();

    // After failed opens, symbol lookup gives null and also sets an error.
    EXPECT_FALSE(library.open(""));  // would otherwise hand back this program
    EXPECT_FALSE(library.error().empty());
    EXPECT_EQ(library.symbol("strlen"), nullptr);
    EXPECT_FALSE(library.error().empty());

    const std::string programPath = thisProgram();
    EXPECT_FALSE(library.open(programPath));  // an executable, not a shared library
    EXPECT_FALSE(library.error().empty());
}

TEST(DynamicLibrary, LoadsResolvesAndTransfersOwnership) {
    const std::string libc = os::libraryPathOf(addressInLibc());
    os::DynamicLibrary library;
    ASSERT_TRUE(library.open(libc)) << library.error();
    using Strlen = size_t (*)(const char*);
    auto* length = reinterpret_cast<Strlen>(library.symbol("strlen"));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("four"), 4u);
    EXPECT_EQ(library.symbol("kv_no_such_symbol"), nullptr);
    EXPECT_NE(library.error().find("kv_no_such_symbol"), std::string::npos) << library.error();

    // Moving leaves the source closed. release returns the handle without closing it, so a dlclose
    // that returns 0 shows the handle was still open.
    os::DynamicLibrary moved(std::move(library));
    EXPECT_FALSE(library.isOpen());
    EXPECT_TRUE(moved.isOpen());
    void* handle = moved.handle();
    EXPECT_EQ(moved.release(), handle);
    EXPECT_FALSE(moved.isOpen());
    EXPECT_EQ(dlclose(handle), 0);  // still ours to close: release did not close it
}

}  // namespace
