"""The element accessors of Rss and Atom, and downloading feeds from a scripted server."""
import pytest
import vantrel2
from peers import web

from support import fails, succeeds

RSS = b'<?xml version="1.0"?><rss version="2.0"><channel><title>Served</title><item><title>One</title></item></channel></rss>'
ATOM = b'<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom"><title>Served</title><entry><title>One</title></entry></feed>'


def new_channel():
    rss = vantrel2.Rss()
    rss.NewRss()
    return rss, rss.AddNewChannel()


def test_rss_navigation_and_counts():
    rss = vantrel2.Rss()
    assert rss.NumChannels == 0
    rss.NewRss()
    assert rss.NumChannels == 0 and 'version="2.0"' in rss.ToXmlString()
    channel = rss.AddNewChannel()
    assert rss.NumChannels == 1
    items = [channel.AddNewItem() for _ in range(2)]
    items[1].SetString("title", "second")
    assert channel.NumItems == 2 and channel.GetCount("item") == 2
    assert channel.GetItem(1).GetString("title") == "second"  # the same document
    assert channel.GetItem(2) is None and not channel.LastMethodSuccess
    assert channel.GetImage() is None and not channel.LastMethodSuccess
    channel.Remove("item")
    assert channel.NumItems == 0


def test_rss_texts_numbers_and_attributes():
    _, channel = new_channel()
    channel.SetString("title", "first")
    channel.SetString("title", "second")
    assert channel.GetCount("title") == 1 and channel.GetString("title") == "second"
    assert [channel.MSetString("category", index, f"c{index}") for index in (0, 1, 3)] == [True, True, False]
    assert channel.GetCount("category") == 2
    assert channel.MGetString("category", 1) == "c1"
    fails(channel, channel.MGetString("category", 2))
    assert channel.GetString("missing") == "" and channel.LastMethodSuccess
    assert channel.GetInt("missing") == 0
    channel.SetInt("ttl", -60)
    assert channel.GetInt("ttl") == -60

    channel.SetAttr("title", "lang", "en")
    assert channel.GetAttr("title", "lang") == "en"
    assert channel.MSetAttr("category", 1, "domain", "AT&amp;T")
    assert channel.MGetAttr("category", 1, "domain") == "AT&T"
    assert not channel.MSetAttr("category", 5, "domain", "x")
    fails(channel, channel.MGetAttr("category", 5, "domain"))
    assert channel.GetAttr("nothing", "lang") == "" and channel.LastMethodSuccess


def test_rss_dates_of_missing_and_unreadable_elements():
    _, channel = new_channel()
    assert succeeds(channel, channel.GetDateStr("pubDate")).endswith(", 00 Jan 0 00:00:00 GMT")
    channel.SetDateStr("pubDate", "Sat, 13 Dec 2003 18:30:02 GMT")
    assert channel.GetDateStr("pubDate") == "Sat, 13 Dec 2003 18:30:02 GMT"


def test_rss_loading_keeps_the_document_on_failure(tmp_path):
    rss = vantrel2.Rss()
    assert succeeds(rss, rss.LoadRssString(RSS.decode()))
    fails(rss, rss.LoadRssString("no markup at all"))
    fails(rss, rss.LoadRssFile(str(tmp_path / "absent.xml")))
    assert rss.GetChannel(0).GetString("title") == "Served"
    (tmp_path / "feed.xml").write_bytes(RSS)
    assert succeeds(rss, rss.LoadRssFile(str(tmp_path / "feed.xml")))


def test_atom_elements_and_their_types():
    atom = vantrel2.Atom()
    atom.NewFeed()
    assert [atom.AddElement("title", "a"), atom.AddElement("title", "b")] == [0, 1]
    assert atom.GetElementCount("title") == 2 and atom.HasElement("title") and not atom.HasElement("subtitle")

    assert atom.AddElementHtml("summary", "a&lt;b") == 0
    assert atom.GetElementAttr("summary", 0, "type") == "html"
    assert atom.GetElement("summary", 0) == "a<b"
    atom.UpdateElement("summary", 0, "plain")
    fails(atom, atom.GetElementAttr("summary", 0, "type"))
    atom.UpdateElement("rights", 1, "x")
    assert atom.GetElementCount("rights") == 0
    atom.UpdateElement("rights", 0, "x")
    assert atom.GetElement("rights", 0) == "x"

    assert atom.AddElementXHtml("content", "not xml") == -1
    assert atom.GetElementCount("content") == 1 and atom.GetElementAttr("content", 0, "type") == "application/xhtml+xml"
    before = atom.ToXmlString()
    atom.UpdateElementXHtml("content", 0, "still not xml")
    assert atom.ToXmlString() == before
    atom.UpdateElementXml("content", 0, "<data><v>1</v></data>")
    assert atom.GetElementAttr("content", 0, "type") == "text/xml"
    assert "<v>1</v>" in atom.GetElement("content", 0)
    assert atom.AddElementXml("extra", "<x/>") == 0 and not atom.GetElementAttr("extra", 0, "type")
    fails(atom, atom.GetElement("title", 5))

    atom.DeleteElement("title", 0)
    assert atom.GetElement("title", 0) == "b"
    atom.SetElementAttr("title", 0, "type", "text")
    atom.DeleteElementAttr("title", 0, "type")
    fails(atom, atom.GetElementAttr("title", 0, "type"))


def test_atom_persons_links_and_top_attributes():
    atom = vantrel2.Atom()
    atom.NewEntry()
    atom.AddPerson("author", "Ann", "", "")
    assert "<uri" not in atom.ToXmlString()
    atom.UpdatePerson("author", 0, "Bea", "http://b.example/", "")
    assert atom.GetPersonInfo("author", 0, "uri") == "http://b.example/"
    assert atom.GetPersonInfo("author", 0, "name") == "Bea"
    fails(atom, atom.GetPersonInfo("author", 1, "name"))
    atom.DeletePerson("author", 0)
    assert atom.GetElementCount("author") == 0

    atom.AddLink("alternate", "http://e.example/", "", "")
    link = atom.ToXmlString()
    assert 'rel="alternate"' in link and "title=" not in link and "type=" not in link
    assert atom.GetLinkHref("alternate") == "http://e.example/"
    fails(atom, atom.GetLinkHref("self"))
    atom.SetTopAttr("xml:lang", "en")
    assert atom.GetTopAttr("xml:lang") == "en"
    fails(atom, atom.GetTopAttr("missing"))


def test_atom_dates():
    atom = vantrel2.Atom()
    atom.NewFeed()
    assert atom.AddElementDateStr("updated", "Sat, 13 Dec 2003 18:30:02 GMT") == 0
    assert atom.GetElement("updated", 0) == "2003-12-13T18:30:02Z"
    assert atom.GetElementDateStr("updated", 0) == "Sat, 13 Dec 2003 18:30:02 GMT"
    atom.UpdateElementDateStr("updated", 0, "Mon, 01 Jan 2024 00:00:00 +0100")
    assert atom.GetElement("updated", 0) == "2023-12-31T23:00:00Z"

    atom.AddElement("published", "not a date")
    fails(atom, atom.GetElementDateStr("published", 0))
    dt = succeeds(atom, atom.GetElementDt("missing", 0))
    assert isinstance(dt, vantrel2.VnDateTime)


def test_atom_entries_share_the_document_and_unparsable_text_adds_nothing():
    atom = vantrel2.Atom()
    atom.NewFeed()
    atom.AddEntry("<entry><title>one</title></entry>")
    atom.AddEntry("no element here")
    assert atom.NumEntries == 1 and "unnamed" not in atom.ToXmlString()
    entry = atom.GetEntry(0)
    entry.AddElement("summary", "added through the entry")
    assert "added through the entry" in atom.ToXmlString()
    assert atom.GetEntry(1) is None and not atom.LastMethodSuccess
    fails(atom, atom.LoadXml("plain text"))
    assert atom.NumEntries == 1


@pytest.mark.parametrize("kind", ["rss", "atom"])
def test_download_of_a_feed(kind):
    body = RSS if kind == "rss" else ATOM
    with web.Server(web.reply(body=body, Content_Type="application/xml")) as server:
        reader = vantrel2.Rss() if kind == "rss" else vantrel2.Atom()
        download = reader.DownloadRss if kind == "rss" else reader.DownloadAtom
        assert succeeds(reader, download(server.url("/feed")))
        assert "Firefox" in server.last.headers["User-Agent"]
    title = reader.GetChannel(0).GetString("title") if kind == "rss" else reader.GetElement("title", 0)
    assert title == "Served"


@pytest.mark.parametrize("answer", [web.reply(404, body=b"<html>gone</html>"), web.reply(body=b"feed.xml"), web.reply(body=b"")],
                         ids=["missing", "file-name", "empty"])
def test_a_failed_download_never_loads_a_local_file(tmp_path, monkeypatch, answer):
    # A server whose body looks like a file name must not get that file read.
    (tmp_path / "feed.xml").write_bytes(RSS.replace(b"Served", b"Local file"))
    monkeypatch.chdir(tmp_path)
    rss, atom = vantrel2.Rss(), vantrel2.Atom()
    assert rss.LoadRssString(RSS.decode().replace("Served", "Before"))
    with web.Server(answer) as server:
        fails(rss, rss.DownloadRss(server.url("/feed")))
        fails(atom, atom.DownloadAtom(server.url("/feed")))
    assert rss.GetChannel(0).GetString("title") == "Before"
    assert atom.NumEntries == 0 and atom.ToXmlString().strip().endswith("<unnamed/>")
