// Finding a module class by what the user types: its number ("S2"), a word of its name ("vcf",
// "delay") or its category as the module menu shows it ("filter", "cv source"). Plain text in,
// ranked indices out, so the ranking is tested without an editor.
#pragma once

#include <string_view>
#include <vector>

namespace modulesearch {

struct Candidate {
    std::string_view name;      // "S201 VCF": the number is the first word, when it has a digit
    std::string_view category;  // "Filter"
};

// How a candidate matched, best first.
enum class Rank { kNumberPrefix, kNameWord, kNameSubstring, kCategoryWord, kNone };

// How `query` matches one candidate, ignoring ASCII case and the spaces around the query.
Rank Match(std::string_view query, const Candidate& candidate);

// The candidates that match, best rank first and in their given order within a rank. An empty
// query matches nothing.
std::vector<int> Find(std::string_view query, const std::vector<Candidate>& candidates);

}  // namespace modulesearch
