#include "net/url/url.h"

#include <gtest/gtest.h>

#include "core/log_base.h"
#include "net/socket/ip_address.h"

namespace vantrel {
namespace {

using Case = std::pair<std::string_view, std::string_view>;

TEST(Url, Splits) {
    for (const auto& [text, expected] :
         std::initializer_list<Case>{{"https://H.X:8443/a/b?x=1#top", "||h.x|8443|/a/b|x=1|top"},
                                     {"http://u:p@h", "u|p|h|80|/||"},
                                     {"http://u:p@ss@h/a@b", "u|p@ss|h|80|/a@b||"},
                                     {"http://a#@b/", "||a|80|/||@b/"},
                                     {"http://h?x=a/b", "||h|80|/|x=a/b|"},
                                     {"h:81", "||h|81|/||"},
                                     {"wss://[::1]/x#f", "||::1|443|/x||f"},
                                     {"http://[::1]:8080?a=1#f&b=2", "||::1|8080|/|a=1#f&b=2|"},
                                     {"file:///c:/d/f.txt", "|||80|/d/f.txt||"}}) {
        const UrlObject url = VantrelUrl::crackUrl(text);
        EXPECT_EQ(url.login + '|' + url.password.getUtf8() + '|' + url.host + '|' + std::to_string(url.port) + '|' +
                      url.path + '|' + url.query + '|' + url.fragment,
                  expected);
    }
    LogNull log;
    UrlObject url;
    ASSERT_TRUE(url.urlObject_loadUrl(" HTTPS://u:p@h/a b ", log));
    EXPECT_EQ(url.url, "HTTPS://h/a%20b");
    EXPECT_TRUE(url.ssl);
}

TEST(Url, ResolvesLinks) {
    for (const auto& [link, expected] : std::initializer_list<Case>{{"c/../d.html", "https://h/a/d.html"},
                                                                    {"/x?y", "https://h/x?y"},
                                                                    {"././../../../x", "https://h/x"},
                                                                    {"HTTP://o/", "HTTP://o/"}}) {
        EXPECT_EQ(VantrelUrl::buildAbsoluteUrl("https://u:p@h:443/a/b.html?q", link), expected);
    }
    EXPECT_EQ(VantrelUrl::normalizeUrl("http://[::1]:81/a/../b?q#f"), "http://[::1]:81/b?q");
}

TEST(Url, BaseDomains) {
    for (const auto& [host, expected] : std::initializer_list<Case>{{"www.x.co.uk", "x.co.uk"},
                                                                    {"a.b.x.com", "x.com"},
                                                                    {"me.blogspot.com", "me.blogspot.com"},
                                                                    {"www.c.ny.us", "c.ny.us"},
                                                                    {"x.y.bj.cn", "y.bj.cn"},
                                                                    {"a.b.gov.au", "b.gov.au"},
                                                                    {"host", "host"}}) {
        EXPECT_EQ(VantrelUrl::getBaseDomain(host), expected);
    }
}

TEST(IpAddress, TextForms) {
    for (const std::string_view text :
         {"::", "::1", "1::", "1::2:3:4:5:6:7", "1:0:2::3", "::ffff:1.2.3.4", "::1.2.3.4"}) {
        EXPECT_EQ(formatIpv6(parseIpv6(text).value()), text);
    }
    for (const std::string_view text : {"1.2.3", "1.2.3.4.5", "1.2.3.256", "1..2.3"}) EXPECT_FALSE(parseIpv4(text));
    EXPECT_TRUE(isPrivateOrLoopbackIpv4("172.31.0.1"));
    EXPECT_FALSE(isPrivateOrLoopbackIpv4("172.32.0.1"));
}

}  // namespace
}  // namespace vantrel
