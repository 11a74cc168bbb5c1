#include "characters.h"

#include <memory>
#include <mutex>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include "engine/utf8.h"

namespace velmora {

namespace {

// Creating a break iterator loads rule data; build one prototype and give each thread a clone.
std::unique_ptr<icu::BreakIterator> makeIterator() {
    static std::once_flag once;
    static std::unique_ptr<icu::BreakIterator> prototype;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        prototype.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            prototype.reset();
    });
    if (!prototype)
        return nullptr;
    return std::unique_ptr<icu::BreakIterator>(prototype->clone());
}

icu::BreakIterator* threadIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = makeIterator();
    return iterator.get();
}

} // namespace

namespace {

// Characters of valid UTF-8 text, by the grapheme cluster rules.
void clustersOf(std::string_view text, std::size_t base, std::vector<std::string_view>& out,
                std::string_view whole) {
    if (text.empty())
        return;
    icu::BreakIterator* iterator = threadIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = iterator ? utext_openUTF8(nullptr, text.data(), std::int64_t(text.size()), &status) : nullptr;
    if (!iterator || U_FAILURE(status) || !ut) {
        // No break rules available: fall back to code points, which never splits a sequence.
        for (std::size_t i = 0; i < text.size();) {
            std::size_t n = decodeUtf8(text, i).length;
            out.push_back(whole.substr(base + i, n));
            i += n;
        }
        if (ut)
            utext_close(ut);
        return;
    }
    iterator->setText(ut, status);
    std::int32_t start = iterator->first();
    for (std::int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
        out.push_back(whole.substr(base + std::size_t(start), std::size_t(end - start)));
        start = end;
    }
    utext_close(ut);
}

} // namespace

std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    out.reserve(text.size());
    // Valid runs are clustered by ICU; each invalid byte stands alone as one character.
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = decodeUtf8(text, i).length;
        if (n == 0) {
            clustersOf(text.substr(runStart, i - runStart), runStart, out, text);
            out.push_back(text.substr(i, 1));
            ++i;
            runStart = i;
        } else {
            i += n;
        }
    }
    clustersOf(text.substr(runStart), runStart, out, text);
    return out;
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    // Cheap exit: a text with no more bytes than the limit has no more characters either.
    if (text.size() <= count)
        return std::string(text);
    auto chars = characters(text);
    if (chars.size() <= count)
        return std::string(text);
    std::size_t end = std::size_t(chars[count].data() - text.data());
    return std::string(text.substr(0, end));
}

} // namespace velmora
