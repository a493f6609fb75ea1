#include <gtest/gtest.h>

#include <string>

#include "platform/unicode/label.hpp"

namespace vesk::unicode {
namespace {

TEST(LabelTest, LowersKeepsAlphanumericRunsAndJoinsThemWithOneUnderscore) {
    struct Case {
        std::string text;
        std::string label;
    };
    const Case cases[] = {
        {"  Orders--Daily ", "orders_daily"},
        {"A__B", "a_b"},
        {"!!", ""},
        {"", ""},
        {"orders_daily", "orders_daily"},
        {"_x_", "x"},
        {"Case 042", "case_042"},
        // Full mapping: a capital I with dot above lowers to "i" and a combining dot,
        // which is not a label character and so separates.
        {"\xC4\xB0x", "i_x"},
        // Capital sigma without context lowers to the ordinary small sigma.
        {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x83"},
        // Letters of other scripts and numbers of every numeric category are kept:
        // Cyrillic, Arabic-Indic digit (Nd), Roman numeral (Nl), superscript two (No).
        {"\xD0\x97\xD0\xB0\xD0\xBA\xD0\xB0\xD0\xB7", "\xD0\xB7\xD0\xB0\xD0\xBA\xD0\xB0\xD0\xB7"},
        {"a\xD9\xA3" "b", "a\xD9\xA3" "b"},
        {"\xE2\x85\xA0-x", "\xE2\x85\xB0_x"},
        {"x\xC2\xB2", "x\xC2\xB2"},
        // Punctuation and symbols of any script separate; ill-formed bytes too.
        {"a\xE2\x80\x94" "b", "a_b"},
        {"a\xFF" "b", "a_b"},
        {"a\xE2\x82\xAC" "b", "a_b"},
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_label(c.text), c.label) << c.text;
}

TEST(LabelTest, LabelCharactersAreAlphabeticOrNumeric) {
    EXPECT_TRUE(is_label_character('a'));
    EXPECT_TRUE(is_label_character('Z'));
    EXPECT_TRUE(is_label_character('7'));
    EXPECT_FALSE(is_label_character('_'));
    EXPECT_FALSE(is_label_character(' '));
    EXPECT_TRUE(is_label_character(0x00E9));   // e acute
    EXPECT_TRUE(is_label_character(0x4E00));   // a CJK ideograph
    EXPECT_TRUE(is_label_character(0x2160));   // Roman numeral one (Nl)
    EXPECT_TRUE(is_label_character(0x00BD));   // one half (No)
    EXPECT_FALSE(is_label_character(0x0307));  // combining dot above
    EXPECT_FALSE(is_label_character(0x00A0));  // no-break space
}

}  // namespace
}  // namespace vesk::unicode
