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


@job(f"A page with {IMAGES} images from a local server as MHT", peer="email")
def archive_page(folder):
    with nginx(folder) as site:
        (site.root / "img").mkdir()
        tags = []
        for number in range(IMAGES):
            (site.root / "img" / f"{number}.png").write_bytes(b"\x89PNG\r\n\x1a\n" + noise(2000, number))
            tags.append(f'<img src="img/{number}.png">')
        site.put("page.html", f"<html><head><title>t</title></head><body>{''.join(tags)}</body></html>".encode())
        url = site.url("page.html")
        mht = Mht()
        yield (lambda: succeeds(mht, mht.GetMHT(url)), lambda: python_archive(url), payload_sizes)
