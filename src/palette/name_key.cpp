#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "palette/case_fold.h"
#include "palette/decomposition.h"
#include "palette/name_order.h"
#include "platform/text.h"

namespace zephalin {

namespace {

// A byte that is not part of valid UTF-8 stands for itself as U+DC80 + byte, which no valid
// text holds, so that such names still sort stably.
constexpr char32_t kEscapedByte = 0xDC80;
// A run of digits sorts where its first digit would, then by its length without leading
// zeros, then digit by digit: by its value.
constexpr char32_t kNumber = U'0';
// Below everything else: the end of the letters, and of one letter's accents.
constexpr char32_t kEnd = 0;

// The letters (case-folded, accents set apart, digit runs as numbers), then for each letter
// the accents it carries, in canonical order.
class NameKey {
  public:
    void add(char32_t code);
    std::u32string finish();

  private:
    void add_letter(char32_t letter);
    void end_letter();

    std::u32string letters_;
    std::u32string accents_;
    std::u32string digits_;                                   // of the run being read
    std::vector<std::pair<std::uint8_t, char32_t>> carried_;  // by the letter being read
    std::u32string decomposed_;
    std::u32string folded_;
};

void NameKey::add(char32_t code) {
    decomposed_.clear();
    append_decomposed(decomposed_, code);
    for (const char32_t part : decomposed_) {
        const std::uint8_t accent_class = part < 0x80 ? 0 : combining_class(part);
        if (accent_class != 0) {
            carried_.emplace_back(accent_class, part);
            continue;
        }
        folded_.clear();
        append_case_folded(folded_, part);
        for (const char32_t letter : folded_) add_letter(letter);
    }
}

void NameKey::add_letter(char32_t letter) {
    const bool digit = letter >= U'0' && letter <= U'9';
    // A letter ends the one before it; a digit after a digit goes on with its run. (Accents
    // before the first letter thus make a group of their own.)
    if (!digit || digits_.empty()) end_letter();
    (digit ? digits_ : letters_).push_back(letter);
}

void NameKey::end_letter() {
    if (!digits_.empty()) {
        const std::size_t first = std::min(digits_.find_first_not_of(U'0'), digits_.size());
        letters_.push_back(kNumber);
        letters_.push_back(static_cast<char32_t>(digits_.size() - first));
        letters_.append(digits_, first);
        digits_.clear();
    }
    // Accents of one class keep their order; of different classes they are interchangeable.
    std::ranges::stable_sort(carried_, {}, &std::pair<std::uint8_t, char32_t>::first);
    for (const auto& accent : carried_) accents_.push_back(accent.second);
    accents_.push_back(kEnd);
    carried_.clear();
}

std::u32string NameKey::finish() {
    end_letter();
    letters_.push_back(kEnd);
    return letters_ + accents_;
}

}  // namespace

std::u32string palette_name_key(std::string_view name) {
    NameKey key;
    for (std::size_t at = 0; at < name.size();) {
        const auto [code, length] = text::next_utf8(name, at, false);
        if (length == 0) {
            key.add(kEscapedByte + static_cast<std::uint8_t>(name[at]));
            ++at;
        } else {
            key.add(code);
            at += length;
        }
    }
    return key.finish();
}

}  // namespace zephalin
