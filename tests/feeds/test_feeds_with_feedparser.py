"""Feeds that we write, read by feedparser in a zone east of UTC, and real-shaped feeds that we read as it does."""
import calendar
import os
import time

import feedparser
import pytest
import vantrel2

from support import succeeds

INSTANT = "Sat, 13 Dec 2003 18:30:02 GMT"
INSTANT_UTC = calendar.timegm((2003, 12, 13, 18, 30, 2))


@pytest.fixture
def east_of_utc(monkeypatch):
    """The machine's zone is +05:30, so a date that is written as local time shows it."""
    monkeypatch.setenv("TZ", "Asia/Kolkata")
    time.tzset()
    yield
    monkeypatch.undo()
    time.tzset()


def utc_seconds(parsed):
    return calendar.timegm(parsed)


def test_rss_that_we_write_reads_back_in_feedparser(east_of_utc):
    rss = vantrel2.Rss()
    rss.NewRss()
    channel = rss.AddNewChannel()
    channel.SetString("title", "Café & Co")
    channel.SetString("link", "https://example.com/")
    channel.SetString("description", "Notes")
    for number in range(3):
        item = channel.AddNewItem()
        item.SetString("title", f"Item {number}")
        item.SetString("link", f"https://example.com/{number}")
        item.SetDateStr("pubDate", INSTANT)
    channel.GetItem(1).SetDateNow("pubDate")
    channel.MSetString("category", 0, "one")
    channel.MSetString("category", 1, "two")

    xml = rss.ToXmlString()
    assert "+0530" in xml  # written in the machine's zone, as RFC 822 allows
    feed = feedparser.parse(xml)
    assert not feed.bozo, feed.bozo_exception
    assert feed.version == "rss20"
    assert (feed.feed.title, feed.feed.link) == ("Café & Co", "https://example.com/")
    assert [tag.term for tag in feed.feed.tags] == ["one", "two"]
    assert [entry.title for entry in feed.entries] == ["Item 0", "Item 1", "Item 2"]
    # The parsed instant is kept, not relabelled as local time.
    assert utc_seconds(feed.entries[0].published_parsed) == INSTANT_UTC
    assert utc_seconds(feed.entries[2].published_parsed) == INSTANT_UTC
    assert abs(utc_seconds(feed.entries[1].published_parsed) - time.time()) < 120
    assert channel.GetItem(0).GetDateStr("pubDate") == INSTANT


def test_atom_that_we_write_reads_back_in_feedparser(east_of_utc):
    atom = vantrel2.Atom()
    atom.NewFeed()
    atom.SetTopAttr("xmlns", "http://www.w3.org/2005/Atom")
    atom.AddElement("title", "Example feed")
    atom.AddElement("id", "urn:uuid:60a76c80-d399-11d9-b93C-0003939e0af6")
    atom.AddElementDateStr("updated", "Sat, 13 Dec 2003 20:30:02 +0200")
    atom.AddLink("alternate", "https://example.com/", "", "")
    atom.AddPerson("author", "Ann Author", "", "ann@example.com")
    local = vantrel2.VnDateTime()
    assert local.SetFromRfc822(INSTANT)
    for number in range(2):
        atom.AddEntry(f"<entry><title>Entry {number}</title><id>urn:e:{number}</id></entry>")
    first = atom.GetEntry(0)
    first.AddElementDt("updated", local)
    first.AddElementHtml("summary", "a &lt;b&gt; c")
    first.AddElementXHtml("content", '<div xmlns="http://www.w3.org/1999/xhtml"><p>Hi</p></div>')
    first.AddLink("alternate", "https://example.com/e0", "Entry", "text/html")

    feed = feedparser.parse(atom.ToXmlString())
    assert not feed.bozo, feed.bozo_exception
    assert feed.version == "atom10"
    assert feed.feed.title == "Example feed"
    assert utc_seconds(feed.feed.updated_parsed) == INSTANT_UTC
    assert feed.feed.link == "https://example.com/"
    assert (feed.feed.author_detail.name, feed.feed.author_detail.email) == ("Ann Author", "ann@example.com")
    assert [entry.title for entry in feed.entries] == ["Entry 0", "Entry 1"]
    entry = feed.entries[0]
    assert utc_seconds(entry.updated_parsed) == INSTANT_UTC
    assert (entry.summary_detail.type, entry.summary) == ("text/html", "a &lt;b&gt; c")
    assert first.GetElement("summary", 0) == "a <b> c"
    assert entry.content[0].type == "application/xhtml+xml" and "<p>Hi</p>" in entry.content[0].value
    assert entry.link == "https://example.com/e0"


RSS_SAMPLE = """<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:content="http://purl.org/rss/1.0/modules/content/" xmlns:dc="http://purl.org/dc/elements/1.1/">
  <channel>
    <title>Planet &amp;amp; News</title>
    <link>https://news.example.org/</link>
    <description>All the news</description>
    <lastBuildDate>Tue, 10 Jun 2003 04:00:00 GMT</lastBuildDate>
    <ttl>40</ttl>
    <image><url>https://news.example.org/logo.png</url><title>Logo</title><link>https://news.example.org/</link></image>
    <item>
      <title>Star City</title>
      <link>https://news.example.org/2003/06/03</link>
      <description><![CDATA[How do <b>Americans</b> get ready?]]></description>
      <pubDate>Tue, 03 Jun 2003 09:39:21 +0200</pubDate>
      <guid isPermaLink="true">https://news.example.org/2003/06/03#item573</guid>
      <dc:creator>Jo Writer</dc:creator>
      <enclosure url="https://news.example.org/a.mp3" length="12216320" type="audio/mpeg"/>
    </item>
    <item>
      <title>Caf&#233; opens</title>
      <link>https://news.example.org/2003/05/30</link>
      <pubDate>Fri, 30 May 2003 11:06:42 GMT</pubDate>
    </item>
  </channel>
</rss>
"""

ATOM_SAMPLE = """<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom">
  <title type="text">dive into mark</title>
  <updated>2005-07-31T12:29:29Z</updated>
  <link rel="alternate" type="text/html" hreflang="en" href="http://example.org/"/>
  <link rel="self" type="application/atom+xml" href="http://example.org/feed.atom"/>
  <entry>
    <title>Atom draft-07 snapshot</title>
    <link rel="alternate" type="text/html" href="http://example.org/2005/04/02/atom"/>
    <id>tag:example.org,2003:3.2397</id>
    <updated>2005-07-31T12:29:29Z</updated>
    <published>2003-12-13T08:29:29-04:00</published>
    <author><name>Mark Pilgrim</name><uri>http://example.org/</uri><email>f8dy@example.com</email></author>
    <content type="xhtml" xml:lang="en"><div xmlns="http://www.w3.org/1999/xhtml"><p><i>[Update: The Atom draft is finished.]</i></p></div></content>
  </entry>
</feed>
"""


def test_we_read_a_real_shaped_rss_feed_as_feedparser_does():
    theirs = feedparser.parse(RSS_SAMPLE)
    rss = vantrel2.Rss()
    assert succeeds(rss, rss.LoadRssString(RSS_SAMPLE))
    channel = rss.GetChannel(0)
    assert channel.GetString("title") == "Planet & News"  # escaped twice, decoded twice
    assert channel.GetInt("ttl") == 40
    assert channel.GetImage().GetString("url") == theirs.feed.image.href
    assert channel.NumItems == len(theirs.entries) == 2
    for index, entry in enumerate(theirs.entries):
        item = channel.GetItem(index)
        assert item.GetString("title") == entry.title
        assert item.GetString("link") == entry.link
        assert calendar.timegm(time.strptime(item.GetDateStr("pubDate"), "%a, %d %b %Y %H:%M:%S GMT")) == utc_seconds(entry.published_parsed)
    first = channel.GetItem(0)
    assert first.GetString("description") == theirs.entries[0].description
    assert first.GetString("dc:creator") == theirs.entries[0].author
    assert first.GetAttr("enclosure", "length") == theirs.entries[0].enclosures[0].length
    assert first.GetAttr("guid", "isPermaLink") == "true"


def test_we_read_a_real_shaped_atom_feed_as_feedparser_does():
    theirs = feedparser.parse(ATOM_SAMPLE)
    atom = vantrel2.Atom()
    assert succeeds(atom, atom.LoadXml(ATOM_SAMPLE))
    assert atom.GetElement("title", 0) == theirs.feed.title
    assert atom.GetLinkHref("self") == "http://example.org/feed.atom"
    assert atom.NumEntries == 1
    entry = atom.GetEntry(0)
    assert entry.GetElement("title", 0) == theirs.entries[0].title
    assert entry.GetPersonInfo("author", 0, "email") == theirs.entries[0].author_detail.email
    assert entry.GetElementDt("published", 0).GetAsUnixTime(False) == utc_seconds(theirs.entries[0].published_parsed)
    assert entry.GetElementDateStr("updated", 0) == "Sun, 31 Jul 2005 12:29:29 GMT"
    assert entry.GetElement("content", 0).replace("\r\n", "").replace(" ", "") == (
        '<divxmlns="http://www.w3.org/1999/xhtml"><p><i>[Update:TheAtomdraftisfinished.]</i></p></div>')
    # Edits through an entry are edits of the feed.
    entry.UpdateElement("title", 0, "Changed")
    assert feedparser.parse(atom.ToXmlString()).entries[0].title == "Changed"


def test_a_feed_with_an_entity_bomb_is_read_in_bounded_time_and_size():
    laughs = "".join(f'<!ENTITY lol{n} "{"&lol%d;" % (n - 1) * 10}">' for n in range(1, 10))
    bomb = f'<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY lol0 "lol">{laughs}]><rss><channel><title>&lol9;</title></channel></rss>'
    for reader, load in ((vantrel2.Rss(), "LoadRssString"), (vantrel2.Atom(), "LoadXml")):
        started = time.monotonic()
        getattr(reader, load)(bomb)
        text = reader.ToXmlString()
        assert len(text) < 10 * len(bomb)
        if isinstance(reader, vantrel2.Rss):
            assert len(reader.GetChannel(0).GetString("title")) < 100
        assert time.monotonic() - started < 10


def test_atom_writes_a_local_date_in_utc_and_converts_the_callers_value(east_of_utc):
    wall_clock = vantrel2.VnDateTime()
    assert wall_clock.SetFromUnixTime(True, INSTANT_UTC)  # 18:30:02 on the clock here, at +05:30
    atom = vantrel2.Atom()
    atom.NewEntry()
    atom.AddElementDt("updated", wall_clock)
    assert atom.GetElement("updated", 0) == "2003-12-13T13:00:02Z"
    assert wall_clock.GetAsUnixTime(False) == INSTANT_UTC - 19800
    atom.UpdateElementDt("updated", 0, wall_clock)
    assert atom.GetElementCount("updated") == 1 and atom.GetElement("updated", 0) == "2003-12-13T13:00:02Z"
