// Module search ranking: number prefix, then a word of the name, then anywhere in the name, then
// a word of the category; the given order within a rank.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/ModuleSearch.h"
#include "framework/Catalogue.h"

namespace {

using modulesearch::Candidate;
using modulesearch::Find;

const std::vector<Candidate> kCandidates = {
    {"S101 Mixer", "Mixer/Panner"},                // 0
    {"S201 VCF", "Filter"},                        // 1
    {"S202 HP/Low Shelf VCF", "Filter"},           // 2
    {"Tapedelay", "Modifier/Effect"},              // 3: a library's module, no number
    {"S702 Stereo Delay", "Modifier/Effect"},      // 4
    {"SA12 Audio/CV To DAW", "From/To DAW"},       // 5
    {"S310 Filtered Noise", "Oscillator/Source"},  // 6
};

TEST(ModuleSearch, RanksNumberNameWordSubstringThenCategory) {
    const struct {
        const char* query;
        std::vector<int> expected;
    } cases[] = {
        {"S2", {1, 2}},
        {"s20", {1, 2}},
        {"S201", {1}},
        {"  VcF ", {1, 2}},     // case and surrounding spaces do not matter
        {"delay", {4, 3}},      // a word of the name before a part of one
        {"filter", {6, 1, 2}},  // the name before the category
        {"low", {2}},           // a word after a slash
        {"cv to", {5}},         // several words
        {"01", {0, 1}},         // inside the number
        {"ixer", {0}},          // inside a name; a category counts only by its words
        {"panner", {0}},        // the category as the menu shows it
        {"mixer/p", {0}},
        {"effect", {3, 4}},
        {"s", {0, 1, 2, 4, 5, 6}},
        {"", {}},
        {"   ", {}},
        {"zzz", {}},
        {"vcf lp", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Find(c.query, kCandidates), c.expected) << c.query;
}

// Every built class is found first by its full name and among the first by its number.
TEST(ModuleSearch, FindsEveryCatalogueClassByNameAndNumber) {
    std::vector<Candidate> all;
    std::vector<std::string> numbers;
    for (int i = 0; i < catalogue::Count(); ++i) {
        const catalogue::Entry& e = catalogue::At(i);
        all.push_back({e.name, catalogue::CategoryName(e.category)});
    }
    for (int i = 0; i < catalogue::Count(); ++i) {
        const std::string name = catalogue::At(i).name;
        const std::vector<int> byName = Find(name, all);
        ASSERT_FALSE(byName.empty()) << name;
        EXPECT_EQ(byName[0], i) << name;
        const std::string number = name.substr(0, name.find(' '));
        const std::vector<int> byNumber = Find(number, all);
        ASSERT_FALSE(byNumber.empty()) << number;
        EXPECT_EQ(byNumber[0], i) << number;
    }
}

}  // namespace
