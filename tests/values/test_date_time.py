import email.utils
import time
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

import pytest
from support import configured
from vantrel2 import DtObj, VnDateTime


@pytest.fixture(params=["UTC", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe"])
def zone(request):
    with pytest.MonkeyPatch.context() as patch:
        patch.setenv("TZ", request.param)
        time.tzset()
        yield ZoneInfo(request.param)
    time.tzset()


def at(timestamp):
    value = VnDateTime()
    assert value.SetFromTimestamp(timestamp)
    return value


@pytest.mark.parametrize("timestamp", ["1960-07-01T00:00:00Z", "2022-01-26T14:05:08Z", "2022-11-06T06:30:00Z", "2050-06-30T23:59:58Z"])
def test_every_form_agrees_with_datetime(zone, timestamp):
    value, utc = at(timestamp), datetime.fromisoformat(timestamp)
    local = utc.astimezone(zone)
    wall = local.replace(tzinfo=None)
    assert value.GetAsTimestamp(True) == local.isoformat() and value.GetAsTimestamp(False) == timestamp
    assert email.utils.parsedate_to_datetime(value.GetAsRfc822(True)).isoformat() == local.isoformat()
    assert value.GetAsIso8601("DD.MM.YYYY hh:mm:ss TZD", True) == f"{local:%d.%m.%Y %H:%M:%S %z}".replace("+0000", "Z")
    assert (value.UtcOffset, value.IsDst) == (local.utcoffset().total_seconds(), bool(local.dst()))
    assert value.GetAsUnixTime64(False) == utc.timestamp()
    assert value.GetAsUnixTime64(True) == wall.replace(tzinfo=timezone.utc).timestamp()
    assert value.GetAsDateTimeTicks(True) == (wall - datetime.min) // timedelta(microseconds=1) * 10
    assert value.GetAsOleDate(True) == pytest.approx((wall - datetime(1899, 12, 30)) / timedelta(days=1), abs=1e-6)
    assert value.GetDtObj(True).Serialize() == " ".join(map(str, wall.timetuple()[:6])) + " 0"


@pytest.mark.parametrize("form", ["DateTimeTicks", "DosDate", "OleDate", "UnixTime", "UnixTime64"])
@pytest.mark.parametrize("local", [False, True])
def test_the_machine_forms_read_back(zone, form, local):
    value, copy = at("2022-03-26T14:05:08Z"), VnDateTime()
    assert getattr(copy, "SetFrom" + form)(local, getattr(value, "GetAs" + form)(local))
    assert copy.DiffSeconds(value) == 0


@pytest.mark.parametrize(
    "method, argument, expected",
    [
        ("SetFromTimestamp", "700101000000Z", "2070-01-01T00:00:00Z"),
        ("SetFromTimestamp", "19991231235959.000Z", "1999-12-31T23:59:59Z"),
        ("SetFromTimestamp", "2022-03-26T23:30:00-02:00", "2022-03-27T01:30:00Z"),
        ("SetFromRfc822", "Sat, 26 Mar 2022 09:05:09 -0500", "2022-03-26T14:05:09Z"),
        ("SetFromNtpTime", 0, "2036-02-07T06:28:16Z"),
        ("SetFromNtpTime", 2208988800, "1970-01-01T00:00:00Z"),
        ("DeSerialize", "2022 3 26 14 5 9 1", "2022-03-26T14:05:09Z"),
        ("DeSerialize", "2022 3 26 14 5 9", "1960-01-01T00:00:00Z"),
        ("AddSeconds", 1, "1960-01-01T00:00:01Z"),
    ],
)
def test_setters(method, argument, expected):
    value = at("1960-01-01T00:00:00Z")
    getattr(value, method)(argument)
    assert value.GetAsTimestamp(False) == expected


def test_days_follow_the_wall_clock_and_differences_the_instant(zone):
    start, later = at("2022-03-01T12:00:00Z"), at("2022-03-01T12:00:00Z")
    assert later.AddDays(60)
    first = datetime.fromisoformat("2022-03-01T12:00:00Z").astimezone(zone)
    assert later.DiffSeconds(start) == (first + timedelta(days=60)).timestamp() - first.timestamp()


def test_days_beyond_the_year_9999_give_the_present():
    value = at("9999-12-01T00:00:00Z")
    assert value.AddDays(60) and value.ExpiresWithin(0, "seconds") and not value.OlderThan(1, "hour")


def test_comparing_with_now():
    value = VnDateTime()
    value.AddSeconds(2 * 86400)
    assert value.ExpiresWithin(3, "Days") and not value.ExpiresWithin(47, "hour") and not value.OlderThan(0, "seconds")


def test_absurd_values_are_harmless():
    value = VnDateTime()
    assert not value.SetFromTimestamp("2022-03-26") and not value.SetFromOleDate(False, float("nan"))
    fields = configured(DtObj(), Year=2**31 - 1, Month=-(2**31), Day=40, Hour=25, Minute=61, Second=61)
    for change in (lambda: value.SetFromDtObj(fields), lambda: value.SetFromUnixTime64(True, 2**63 - 1),
                   lambda: value.SetFromDateTimeTicks(False, -(2**63)), lambda: value.AddDays(2**31 - 1)):
        change()
        value.GetAsRfc822(True), value.GetAsDosDate(True), value.GetAsDateTimeTicks(True), value.GetAsOleDate(False)
    assert fields.Serialize() == "9999 1 31 23 59 59 0"
