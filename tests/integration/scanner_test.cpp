// A real Linux host's plug-in scanner loads the library in its own process and reads its
// identity. Skipped only where that host is not installed (./run test installs it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

const char* const kScanner = "/usr/lib/ardour7/ardour-vst-scanner";

TEST(RealHost, ScannerAcceptsThePlugin) {
    if (!std::filesystem::exists(kScanner)) GTEST_SKIP() << kScanner << " is not installed";
    auto cache =
        std::filesystem::temp_directory_path() / ("kovatine-scan-" + std::to_string(::getpid()));
    std::filesystem::create_directories(cache);
    std::string command = "XDG_CACHE_HOME='" + cache.string() +
                          "' LD_LIBRARY_PATH=/usr/lib/ardour7 " + kScanner + " -f -v '" +
                          KOVATINE_PLUGIN_PATH + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe)) output += buffer;
    int status = pclose(pipe);
    std::filesystem::remove_all(cache);
    ASSERT_EQ(status, 0) << output;
    for (const char* expected :
         {"id=\"1266046062\"", "name=\"KovatineFX\"", "creator=\"Dunmarrow\"", "n_inputs=\"2\"",
          "n_outputs=\"2\"", "n_midi_inputs=\"1\"", "can_process_replace=\"1\"",
          "has_editor=\"1\""})
        EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
}

}  // namespace
