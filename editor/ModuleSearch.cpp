/*
 * Ranks module classes against a typed query, which is first trimmed of spaces and lower-cased
 * byte by byte. The query is tried against the name's number, then a word of the name, then
 * anywhere in the name, and last a word of the category; the first test that succeeds sets the
 * rank. Find ranks every candidate and sorts the matches by rank.
 */
#include "editor/ModuleSearch.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace modulesearch {

namespace {

char Lower(char c) {
    return (char)std::tolower((unsigned char)c);
}

bool IsWordChar(char c) {
    return std::isalnum((unsigned char)c) != 0;
}

std::string Folded(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Where `query` (folded) occurs in `text` (folded): at a word start, anywhere, or not at all.
enum class Found { kWordStart, kInside, kNo };

Found FindIn(const std::string& text, const std::string& query) {
    Found best = Found::kNo;
    // Each occurrence is tried, starting one past the previous. In "tape delay", "delay" at 5
    // follows a space, so it counts as a word start, while "lay" at 7 counts only as inside.
    for (size_t at = text.find(query); at != std::string::npos; at = text.find(query, at + 1)) {
        if (at == 0 || !IsWordChar(text[at - 1])) return Found::kWordStart;
        best = Found::kInside;
    }
    return best;
}

}  // namespace

Rank Match(std::string_view rawQuery, const Candidate& c) {
    const std::string query = Folded(Trimmed(rawQuery));
    if (query.empty()) return Rank::kNone;
    const std::string name = Folded(c.name);
    // The number is the first word, when it carries a digit ("S201", "SA12").
    const std::string number = name.substr(0, name.find(' '));
    const bool numbered = std::any_of(number.begin(), number.end(),
                                      [](char ch) { return std::isdigit((unsigned char)ch); });
    // Against "S201 VCF", the query "s2" is a prefix of the number "s201". A query longer than the
    // number never matches here and falls through to the name checks.
    if (numbered && number.compare(0, query.size(), query) == 0) return Rank::kNumberPrefix;
    switch (FindIn(name, query)) {
        case Found::kWordStart:
            return Rank::kNameWord;
        case Found::kInside:
            return Rank::kNameSubstring;
        case Found::kNo:
            break;
    }
    // The category counts only at a word start: "filter" finds "Filter", while "ilter" finds
    // nothing.
    if (FindIn(Folded(c.category), query) == Found::kWordStart) return Rank::kCategoryWord;
    return Rank::kNone;
}

std::vector<int> Find(std::string_view query, const std::vector<Candidate>& candidates) {
    std::vector<std::pair<Rank, int>> found;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Rank r = Match(query, candidates[i]);
        if (r != Rank::kNone) found.emplace_back(r, (int)i);
    }
    // Rank's enum order is the sort key, so kNumberPrefix results come first.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> out;
    out.reserve(found.size());
    for (const auto& f : found) out.push_back(f.second);
    return out;
}

}  // namespace modulesearch
