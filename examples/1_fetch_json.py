"""Fetches JSON over HTTPS, with the server's certificate verified."""
import vantrel2
from stage import https_server, scratch_folder

FORECAST = {"city": "Zürich", "days": [{"name": "Mon", "high": 21}, {"name": "Tue", "high": 17}]}

with scratch_folder(), https_server(FORECAST) as url:
    http = vantrel2.Http()
    http.RequireSslCertVerify = True  # off by default

    http.QuickGetStr(url)
    if http.LastMethodSuccess:
        raise SystemExit("A server with an unknown CA was accepted.")
    print(f"{url} is refused while its CA is unknown.")

    # The system's roots are trusted already; a private CA has to be added.
    roots = vantrel2.TrustedRoots()
    if not (roots.LoadCaCertsPem("ca.pem") and roots.Activate()):
        raise SystemExit(roots.LastErrorText)

    body = vantrel2.BinData()
    if not http.QuickGetBd(url + "/forecast", body):
        raise SystemExit(http.LastErrorText)
    print(f"With the CA trusted: status {http.LastStatus} over {http.TlsVersion}, {http.TlsCipherSuite}.")

forecast = vantrel2.JsonObject()
forecast.LoadBd(body)
for forecast.I in range(forecast.SizeOfArray("days")):
    print(f"  {forecast.StringOf('city')} on {forecast.StringOf('days[i].name')}: {forecast.IntOf('days[i].high')} degrees")
