// A real Linux host's plug-in scanner loads the library in its own process and reads its
// identity. Skipped only where that host is not installed (./run test installs it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string Capture(const std::string& command, int* status) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe)) output += buffer;
    *status = pclose(pipe);
    return output;
}

// Only the two entry points leave the library; everything else binds inside it.
TEST(Library, ExportsOnlyTheEntryPoints) {
    int status = -1;
    std::string out =
        Capture(std::string("nm -D --defined-only '") + KOVATINE_PLUGIN_PATH + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        std::string line = out.substr(pos, end - pos);
        pos = end == std::string::npos ? out.size() : end + 1;
        if (line.empty()) continue;
        names.push_back(line.substr(line.rfind(' ') + 1));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"VSTPluginMain", "main"})) << out;
}

const char* const kScanner = "/usr/lib/ardour7/ardour-vst-scanner";

TEST(RealHost, ScannerAcceptsThePlugin) {
    if (!std::filesystem::exists(kScanner)) GTEST_SKIP() << kScanner << " is not installed";
    auto cache =
        std::filesystem::temp_directory_path() / ("kovatine-scan-" + std::to_string(::getpid()));
    std::filesystem::create_directories(cache);
    std::string command = "XDG_CACHE_HOME='" + cache.string() +
                          "' LD_LIBRARY_PATH=/usr/lib/ardour7 " + kScanner + " -f -v '" +
                          KOVATINE_PLUGIN_PATH + "' 2>&1";
    int status = -1;
    std::string output = Capture(command, &status);
    std::filesystem::remove_all(cache);
    ASSERT_EQ(status, 0) << output;
    for (const char* expected :
         {"id=\"1266046062\"", "name=\"KovatineFX\"", "creator=\"Dunmarrow\"", "n_inputs=\"2\"",
          "n_outputs=\"2\"", "n_midi_inputs=\"1\"", "can_process_replace=\"1\"",
          "has_editor=\"1\""})
        EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
}

}  // namespace
