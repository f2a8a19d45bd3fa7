#pragma once

// The box's key vocabulary as the remote sends it, and typed text turned into keys the way
// the keyboard popup turns what is typed into keys.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo::cli {

// Every named key the remote sends, in the order the help lists them.
std::span<const std::string_view> keyVocabulary();
// The key of the vocabulary that `word` names, in any case ("OK" and "Ok" are "ok",
// "key_space" is "KEY_SPACE"); nothing for a word that is no key.
std::optional<std::string_view> knownKey(std::string_view word);
// The keys nearest to a word that is no key, nearest first: those it is a misspelling of
// (a few letters wrong) or the beginning of. Empty when none is near.
std::vector<std::string_view> nearestKeys(std::string_view word);
// The vocabulary as one line of words separated by spaces, for messages and help.
std::string keyVocabularyText();

// The keys that typing `text` sends: one per character, "KEY_SPACE" for a space. A character
// is a code point with the combining marks, variation selectors and zero-width joins that
// belong to it, so "é" written as "e" and U+0301 still goes as one key.
struct TypedKeys {
    std::vector<std::string> keys;
    // Set when the text cannot be typed: invalid UTF-8 or a control character (a line break
    // has no key of its own; the return key is "ok"). Nothing is sent then.
    std::optional<std::string> error;
};
TypedKeys keysForText(std::string_view text);

}
