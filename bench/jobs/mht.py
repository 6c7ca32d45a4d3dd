import contextlib
import email
import email.policy
import http.client
import re
from email.mime.image import MIMEImage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from urllib.parse import urljoin, urlsplit

from harness import job
from peers.nginx import nginx
from support import noise, succeeds
from vantrel2 import Mht

IMAGES = 400


def python_archive(url):
    """The same archive as the Python e-mail package makes it, over one kept-alive connection."""
    parts = urlsplit(url)
    connection = http.client.HTTPConnection(parts.hostname, parts.port)

    def get(path):
        connection.request("GET", path)
        response = connection.getresponse()
        return response.read()

    page = get(parts.path).decode()
    archive = MIMEMultipart("related")
    html = MIMEText(page, "html")
    html["Content-Location"] = url
    archive.attach(html)
    for source in dict.fromkeys(re.findall(r'src="([^"]+)"', page)):
        full = urljoin(url, source)
        image = MIMEImage(get(urlsplit(full).path), "png")
        image["Content-Location"] = full
        archive.attach(image)
    connection.close()
    return archive.as_string()


def payload_sizes(text):
    message = email.message_from_string(text, policy=email.policy.default)
    return sorted(len(part.get_payload(decode=True)) for part in message.walk() if not part.is_multipart())[:-1]


@contextlib.contextmanager
def page_with_images(folder):
    """The URL of a page with its images on nginx."""
    with nginx(folder) as site:
        (site.root / "img").mkdir()
        tags = []
        for number in range(IMAGES):
            (site.root / "img" / f"{number}.png").write_bytes(b"\x89PNG\r\n\x1a\n" + noise(2000, number))
            tags.append(f'<img src="img/{number}.png">')
        site.put("page.html", f"<html><head><title>t</title></head><body>{''.join(tags)}</body></html>".encode())
        yield site.url("page.html")


@job(f"A page with {IMAGES} images from a local server as MHT", peer="email")
def archive_page(folder):
    with page_with_images(folder) as url:
        mht = Mht()
        yield (lambda: succeeds(mht, mht.GetMHT(url)), lambda: python_archive(url), payload_sizes)


@job("The same page as MHT with Content-IDs", peer="email")
def archive_page_with_cids(folder):
    with page_with_images(folder) as url:
        mht = Mht()
        mht.UseCids = True
        yield (lambda: succeeds(mht, mht.GetMHT(url)), lambda: python_archive(url), payload_sizes)


def python_unpack(text, folder):
    """What unpacking does, with the e-mail package and one regular expression over the page."""
    message = email.message_from_string(text, policy=email.policy.default)
    parts = [part for part in message.walk() if not part.is_multipart()]
    (folder / "parts").mkdir(parents=True, exist_ok=True)
    paths = {}
    for number, part in enumerate(parts[1:]):
        path = f"parts/{number}_{part.get_filename() or 'part'}"
        (folder / path).write_bytes(part.get_payload(decode=True))
        paths[part["Content-Location"]] = path
    html = re.sub(r'src="([^"]*)"', lambda found: f'src="{paths.get(found.group(1), found.group(1))}"',
                  parts[0].get_content())
    (folder / "page.html").write_text(html)
    return True


@job(f"Unpacking an MHT of {IMAGES} images", peer="email")
def unpack_archive(folder):
    with page_with_images(folder) as url:
        mht = Mht()
        text = succeeds(mht, mht.GetMHT(url))
        yield (lambda: succeeds(mht, mht.UnpackMHTString(text, str(folder / "ours"), "page.html", "parts")),
               lambda: python_unpack(text, folder / "theirs"))
