/*
 * Checks both directions of the password codec. Fixed clear/encoded pairs must map each way. A
 * sweep of the byte values 1 to 255, through passwords of lengths 0 to 15, must round-trip as two
 * letters from 'a' to 'p' per byte. Malformed encoded text must decode to the part before its
 * first fault.
 */
#include "shared/configuration/password_codec.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using kelm::DecodePassword;
using kelm::EncodePassword;

TEST(PasswordCodecTest, KnownVectors)
{
    struct Case {
        std::string clear;
        std::string encoded;
    };
    const Case cases[] = {
        {"", ""},
        {"secret", "nbagabnoagnl"},
        {"administrator", "aealahaiafainbnlnoaenlakno"},
        {"\x41\x26\x62\xE9", "leoaaofi"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodePassword(c.clear), c.encoded) << c.clear;
        EXPECT_EQ(DecodePassword(c.encoded), c.clear) << c.encoded;
    }
}

TEST(PasswordCodecTest, RoundTripForEveryLengthUpToFifteen)
{
    // The byte values 1 to 255 in turn, cut into passwords of the lengths 0 to 15 over and over
    // until every value has been in one.
    std::vector<std::string> passwords;
    // Byte 0 is left out because a pair that decodes to zero ends decoding, as the malformed cases
    // show. The target length is the password count mod 16, so lengths run 0, 1, ..., 15, 0, ....
    // One cycle takes 120 bytes, so the third cycle gets 241 to 255 as lengths 0 to 5, and the
    // sweep makes 38 passwords.
    for (int next = 1; next <= 255;) {
        std::string password;
        while (password.size() < passwords.size() % 16 && next <= 255)
            password.push_back(static_cast<char>(next++));
        passwords.push_back(password);
    }
    for (const auto& password : passwords) {
        const std::string encoded = EncodePassword(password);
        ASSERT_EQ(encoded.size(), 2 * password.size());
        for (const char c : encoded)
            ASSERT_TRUE(c >= 'a' && c <= 'p') << encoded;
        EXPECT_EQ(DecodePassword(encoded), password) << password.size();
    }
}

TEST(PasswordCodecTest, MalformedTextDecodesToItsValidPrefix)
{
    struct Case {
        const char* name;
        std::string encoded;
        std::string clear;
    };
    const Case cases[] = {
        {"odd last letter ignored", "nbagabnoagnlk", "secret"},
        {"single letter", "n", ""},
        {"letter after p ends it", "nbagzz", "se"},
        {"capital letter ends it", "nbAg", "s"},
        {"digit ends it", "9bnb", ""},
        {"pair decoding to zero ends it", "nbjjnb", "s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodePassword(c.encoded), c.clear) << c.name;
}

} // namespace
