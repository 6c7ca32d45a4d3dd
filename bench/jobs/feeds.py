"""Loading and reading a large RSS feed."""
import feedparser
import vantrel2
from harness import job

COUNT = 5000
FEED = (
    '<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel><title>Big feed</title>'
    "<link>https://example.com/</link><description>Many items</description>%s</channel></rss>"
) % "".join(
    f"<item><title>Item {n} &amp; more</title><link>https://example.com/items/{n}</link>"
    f"<description>Text of item {n}, with a few words to read.</description>"
    f"<pubDate>Sat, 13 Dec 2003 18:{n % 60:02}:02 GMT</pubDate><guid>https://example.com/items/{n}</guid></item>"
    for n in range(COUNT)
)


def ours():
    rss = vantrel2.Rss()
    rss.LoadRssString(FEED)
    channel = rss.GetChannel(0)
    items = (channel.GetItem(index) for index in range(channel.NumItems))
    return [(item.GetString("title"), item.GetString("link"), item.GetString("description")) for item in items]


def theirs():
    return [(entry.title, entry.link, entry.description) for entry in feedparser.parse(FEED).entries]


@job(f"RSS load and read, {COUNT} items", peer="feedparser")
def read_feed(folder):
    return ours, theirs
