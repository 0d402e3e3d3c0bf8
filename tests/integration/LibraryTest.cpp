// A real Linux host's plug-in scanner loads the library in its own process and reads its
// identity. Skipped only where that host is not installed (./run test installs it).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Support.h"

namespace {

using namespace support;

// Only the two entry points leave the library; everything else binds inside it.
TEST(Library, ExportsOnlyTheEntryPoints) {
    const ToolResult nm = RunTool({"nm", "-D", "--defined-only", KOVATINE_PLUGIN_PATH});
    const std::string& out = nm.out;
    ASSERT_EQ(nm.exit, 0) << nm.out << nm.err;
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
    EXPECT_EQ(names, (std::vector<std::string>{"VSTPluginMain", "main"})) << out << nm.err;
}

const char* const kScanner = "/usr/lib/ardour7/ardour-vst-scanner";

TEST(RealHost, ScannerAcceptsThePlugin) {
#ifdef KOVATINE_SANITIZED
    GTEST_SKIP() << "an outside host cannot load a sanitizer build";
#endif
    if (!std::filesystem::exists(kScanner)) GTEST_SKIP() << kScanner << " is not installed";
    TempFolder cache("kovatine-scan-");
    const ToolResult scan =
        RunTool({kScanner, "-f", "-v", KOVATINE_PLUGIN_PATH},
                {"XDG_CACHE_HOME=" + cache.path(), "LD_LIBRARY_PATH=/usr/lib/ardour7"});
    const std::string output = scan.out + scan.err;
    ASSERT_EQ(scan.exit, 0) << output;
    for (const char* expected :
         {"id=\"1266046062\"", "name=\"KovatineFX\"", "creator=\"Dunmarrow\"", "n_inputs=\"2\"",
          "n_outputs=\"2\"", "n_midi_inputs=\"1\"", "can_process_replace=\"1\"",
          "has_editor=\"1\""})
        EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
}

}  // namespace
