"""MessageSet's compact form both ways."""
import pytest
from vantrel2 import MessageSet


def ids_of(ours):
    return [ours.GetId(i) for i in range(ours.Count)]


@pytest.mark.parametrize("text, ok, ids", [
    ("1:5", True, [1, 2, 3, 4, 5]),
    ("1:5,", True, [1, 2, 3, 4, 5]),
    ("1,2 ,3", True, [1, 2, 3]),
    ("1 2", False, []),
    ("3:1", False, []),
    ("1,3:1", False, [1]),
    ("abc", True, []),
    ("*", True, []),
    ("", True, []),
    ("1:*", False, []),
    ("4,4", True, [4, 4]),
    ("2147483640:2147483647", True, list(range(2147483640, 2147483648))),
    ("99999999999", False, []),
])
def test_from_compact_string(text, ok, ids):
    ours = MessageSet()
    ours.InsertId(77)
    assert ours.FromCompactString(text) is ok
    assert ids_of(ours) == ids


def test_wide_ranges():
    ours = MessageSet()
    assert ours.FromCompactString("1:500001") and ours.Count == 500001
    assert not ours.FromCompactString("1:500002") and ours.Count == 0


@pytest.mark.parametrize("ids, compact", [
    ([1, 2, 3, 5, 7, 8], "1:3,5,7:8"),
    ([8, 7, 5, 3, 2, 1], "8,7,5,3,2,1"),
    ([5, 3, 4], "5,3:4"),
    ([], ""),
])
def test_to_compact_string(ids, compact):
    ours = MessageSet()
    for id in ids:
        ours.InsertId(id)
    assert ours.ToCompactString() == compact
    assert ours.ToCommaSeparatedStr() == ",".join(map(str, ids))


def test_insert_remove_and_lookups():
    ours = MessageSet()
    assert ours.HasUids and ours.GetId(0) == -1
    ours.FromCompactString("4,4,9")
    ours.InsertId(9)
    assert ours.Count == 3 and ours.ContainsId(4) and ours.ToCompactString() == "4,4,9"
    ours.RemoveId(4)
    assert ids_of(ours) == [9] and not ours.ContainsId(4)
    ours.HasUids = False
    assert not ours.HasUids
