// What the Mime type does not reach: address lists, the HTTP field orders and the searches in a tree.
#include <gtest/gtest.h>

#include "core/log_base.h"
#include "mime/http_header.h"
#include "mime/mime_parser.h"

namespace vantrel {
namespace {

std::string listed(std::span<const _vnEmailAddress> list) {
    std::string text;
    for (const auto& [name, address] : list) text += '[' + name + '|' + address + ']';
    return text;
}

using Case = std::pair<std::string_view, std::string_view>;

TEST(EmailAddress, ListsAreReadForgivingly) {
    constexpr Case kCases[] = {
        {R"("Doe, \"J\"" <j@a>, b@b)", R"([Doe, "J"|j@a][|b@b])"},
        {R"(one two three <a@b> "x" y <c@d>)", "[one two three|a@b][xy|c@d]"},
        {"bare,, a@b\r\nc@d", "[|bare][|a@b][|c@d]"},
        {"=?utf-8?Q?n?= <a@b>", "[=?utf-8?Q?n?=|a@b]"},
        {"x@y, =?utf-8?Q?n_<a@b>?=", "[|x@y][n|a@b]"},
        {R"("/G=A B/S=C"@x.example)", R"([|"/G=A B/S=C"@x.example])"},
        {R"(<>, "?B?", =?x)", ""},
    };
    LogNull log;
    for (const auto& [text, expected] : kCases) {
        std::vector<_vnEmailAddress> list;
        _vnEmailAddress::parseEmailAddressList(text, list, log);
        EXPECT_EQ(listed(list), expected) << text;
    }
}

TEST(EmailAddress, ASingleAddressMayHaveAnyName) {
    constexpr Case kCases[] = {
        {"Doe, John <j@a>", "[Doe, John|j@a]"},
        {"me@home <j@a>", "[me@home|j@a]"},
        {R"("x <y@z>" <j@a>)", "[x <y@z>|j@a]"},
        {R"(N <"j.k"@a>)", R"([N|"j.k"@a])"},
    };
    LogNull log;
    for (const auto& [text, expected] : kCases) {
        _vnEmailAddress address;
        EXPECT_TRUE(address.loadSingleEmailAddr(text, log));
        EXPECT_EQ(listed({&address, 1}), expected);
    }
}

TEST(EmailAddress, ANameCannotAddARecipient) {
    const _vnEmailAddress list[] = {{R"(x" <e@vil>, \)", "a@b"}, {"é <e@vil>:\"", "c@d"}, {"", "e@f"}};
    LogNull log;
    std::string field;
    _vnEmailAddress::emitAsMimeField(list, {.codePage = kCodePageLatin1, .useQ = true}, field, log);
    EXPECT_EQ(field, "\"x\\\" <e@vil>, \\\\\" <a@b>,\r\n =?iso-8859-1?Q?=E9_=3Ce=40vil=3E=3A=22?= <c@d>, e@f");
}

TEST(HttpHeader, FieldsComeInTheFixedOrders) {
    LogNull log;
    MimeHeader header({.raw = true});
    header.loadMimeHeaderText("X: é\nCookie: c\nDNT: 1\nContent-Type: t\nAccept: a\nAccept: b\nExpect: e\n\nbody", log);
    std::string quick, form, full;
    getMimeHeaderHttp1(header, {.verb = "PUT", .extraText = "E: 1\r\n"}, 0, quick, log);
    getMimeHeaderHttp2(header, {.expect = true}, 0, form, log);
    getMimeHeaderHttp3(header, {.blocks = {"", "B: 1\r\n"}, .expect100 = true}, 0, full, log);
    EXPECT_EQ(quick,
              "Accept: a\r\nAccept-Encoding: gzip\r\nE: 1\r\nDNT: 1\r\nX: é\r\nCookie: c\r\nContent-Length: 0\r\n");
    EXPECT_EQ(form, "Accept: a\r\nDNT: 1\r\nX: é\r\nCookie: c\r\nContent-Type: t\r\n");
    EXPECT_EQ(full, "Accept: a\r\nB: 1\r\nCookie: c\r\nDNT: 1\r\nExpect: 100-continue\r\nX: é\r\n");
    EXPECT_EQ(maskedHeaderLine("authorization: Bearer secret"), "authorization: Bearer ***");
}

TEST(MimeTree, FindsTheHtmlBody) {
    LogNull log;
    MimeMessage2 root;
    loadMimeComplete(root,
                     "Content-Type: multipart/mixed; boundary=a\n\n--a\nContent-Type: multipart/related; boundary=b\n\n"
                     "--b\nContent-Type: multipart/alternative; boundary=c\n\n"
                     "--c\nContent-Type: text/html\nContent-Disposition: attachment\n\nno\n"
                     "--c\nContent-Type: text/html\n\nyes\n--c--\n--b--\n--a--\n",
                     {}, log);
    EXPECT_EQ(root.findHtmlPart()->body.text(), "yes");
    EXPECT_EQ(root.findMultipartRelated(), root.getPart(0));
}

}  // namespace
}  // namespace vantrel
