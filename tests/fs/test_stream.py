import time
import zlib
from concurrent.futures import ThreadPoolExecutor

import pytest
import vantrel2
from support import configured, noise, succeeds


def stream(source=None, **properties):
    result = configured(vantrel2.Stream(), **{k: str(v) if k.endswith("File") else v for k, v in properties.items()})
    if source is not None:
        result.SetSourceBytes(memoryview(source))
    return result


def linked(**properties):
    writer, reader = stream(), stream(**properties)
    assert writer.SetSinkStream(reader)
    return writer, reader


def drain(reader, read):
    pieces = []
    while not reader.EndOfStream:
        pieces.append(succeeds(reader, read()))
    return pieces


def start_run(pool, runner):
    """Returns once the run has begun, which is when the object's log says so."""
    run = pool.submit(runner.RunStream)
    while "RunStream" not in runner.LastErrorText:
        time.sleep(0.001)
    time.sleep(0.1)
    return run


@pytest.fixture
def source_file(tmp_path):
    path = tmp_path / "source"
    path.write_bytes(noise(200_000))
    return path


def test_file_is_read_in_chunks(source_file):
    reader = stream(SourceFile=source_file)
    assert reader.Length == 200_000
    chunks = drain(reader, reader.ReadBytes)
    assert [len(chunk) for chunk in chunks] == [65536, 65536, 65536, 3392]
    assert b"".join(chunks) == source_file.read_bytes()
    assert len(succeeds(reader, reader.ReadBytes())) == 0
    assert (reader.NumReceived, reader.NumSent, reader.ReadFailReason) == (200_000, 200_000, 0)


@pytest.mark.parametrize("part, size, append", [(0, 0, False), (0, 0, True), (1, 80_000, False), (2, 80_000, True), (3, 80_000, False)])
def test_run_copies_a_file_or_its_part(source_file, tmp_path, part, size, append):
    sink = tmp_path / "sink"
    sink.write_bytes(b"old")
    expected = source_file.read_bytes()[part * size :][: size or None]
    runner = stream(SourceFile=source_file, SourceFilePart=part, SourceFilePartSize=size, SinkFile=sink, SinkFileAppend=append)
    assert runner.Length == len(expected)
    for _ in range(2):  # The second run finds nothing to do.
        succeeds(runner, runner.RunStream())
        assert sink.read_bytes() == b"old" * append + expected
    assert (runner.NumReceived, runner.NumSent) == (len(expected), len(expected))
    assert (runner.WriteByte(1), runner.WriteFailReason) == (False, 3)


def test_run_reports_failures_and_harms_no_file(source_file, tmp_path):
    unreadable = "/sys/class/net/lo/speed"  # It has a size, and reading it fails.
    for source, sink, reasons in [
        (tmp_path / "missing", source_file, (4, 0)),
        (unreadable, source_file, (4, 0)),
        (source_file, source_file, (0, 4)),
        (source_file, "/dev/full", (0, 4)),
    ]:
        runner = stream(SourceFile=source, SinkFile=sink)
        assert not runner.RunStream()
        assert (runner.ReadFailReason, runner.WriteFailReason) == reasons
        assert source_file.read_bytes() == noise(200_000)


def test_lines_matches_and_counts():
    reader = stream(b"line1\r\nab;cdefline2", DefaultChunkSize=3)
    assert [reader.ReadToCRLF(), reader.ReadUntilMatch(";"), reader.ReadNBytesENC(4, "hex")] == ["line1\r\n", "ab;", "63646566"]
    assert (reader.ReadUntilMatch(""), reader.LastMethodSuccess) == ("", False)
    assert (succeeds(reader, reader.ReadToCRLF()), reader.EndOfStream) == ("line2", True)
    assert (reader.ReadToCRLF(), reader.LastMethodSuccess) == ("", False)

    reader.Reset()
    reader.SetSourceString("12345", "ascii")
    assert reader.ReadNBytes(3) == b"123"
    assert (reader.ReadNBytes(3), reader.LastMethodSuccess) == (b"45", False)


def test_timeout_loses_nothing():
    writer, reader = linked(ReadTimeoutMs=10)
    writer.WriteBytes(memoryview(b"half\xc3"))
    assert (reader.ReadToCRLF(), reader.ReadFailReason, reader.DataAvailable) == ("", 1, True)
    assert [reader.ReadString(), reader.ReadString(), reader.ReadFailReason] == ["half", "", 1]
    writer.WriteBytesENC("a90d0a", "hex")
    writer.WriteClose()
    assert (reader.ReadToCRLF(), reader.EndOfStream) == ("é\r\n", True)

    lonely = stream(ReadTimeoutMs=0)
    assert (len(lonely.ReadBytes()), lonely.ReadFailReason) == (0, 5)
    assert "No stream source." in lonely.LastErrorText


@pytest.mark.parametrize(
    "charset, text",
    [(name, "aé€😀 z") for name in ("utf-8", "utf-16le", "utf-16be", "utf-32be", "utf-7")]
    + [(name, "a日本語表 z") for name in ("shift_jis", "euc-jp", "iso-2022-jp", "gbk")]
    + [("iso-2022-kr", "a한국 z")],
)
def test_text_reads_keep_characters_whole(charset, text):
    for chunk_size in (1, 2, 3, 5):
        reader = stream((text * 3).encode(charset), StringCharset=charset, DefaultChunkSize=chunk_size)
        assert "".join(drain(reader, reader.ReadString)) == text * 3


def test_writes_and_object_arguments():
    loop = stream(StringCharset="utf-16le", StringBom=True)
    loop.SetSourceStream(loop)
    builder, data = vantrel2.StringBuilder(), vantrel2.BinData()
    builder.Append("b")
    assert loop.WriteString("a") and loop.WriteSb(builder) and loop.WriteByte(0x141) and loop.ReadBd(data)
    assert loop.WriteBd(data) and loop.ReadBytesENC("hex") == "FFFE6100FFFE620041"
    assert loop.WriteString("é") and loop.ReadSb(builder) and builder.GetAsString() == "bé"
    loop.StringCharset = "us-ascii"
    assert not loop.WriteString("日")
    assert "Failed to convert to StringCharset" in loop.LastErrorText


def test_writer_run_and_reader_on_three_threads():
    lines = [f"{number} {'x' * (number % 9000)}\r\n" for number in range(3000)]
    runner = stream(ReadTimeoutMs=20_000)

    def write():
        assert all(runner.WriteString(line) for line in lines) and runner.WriteClose()

    def read():
        first = [runner.ReadToCRLF() for _ in lines[:-5]]
        run.result()  # What the run left unread must still be there.
        return first + drain(runner, runner.ReadToCRLF)

    with ThreadPoolExecutor(3) as pool:
        run = start_run(pool, runner)
        writing, reading = pool.submit(write), pool.submit(read)
        writing.result()
        assert run.result() and reading.result() == lines


def test_the_output_of_a_pump_is_read_to_its_end():
    data, crypt = b"abc" * 100, configured(vantrel2.Ravar2(), KeyLength=128, SecretKey=memoryview(bytes(16)))
    for pump, undo in [
        (configured(vantrel2.Compression(), Algorithm="deflate").CompressStream, lambda packed: zlib.decompress(packed, -15)),
        (crypt.EncryptStream, crypt.DecryptBytes),
    ]:
        source = stream(data)
        assert pump(source) and not source.EndOfStream
        assert undo(source.ReadBytes()) == data and source.EndOfStream


def test_a_reader_that_waits_for_a_run_does_not_hold_it_back():
    data = noise(1 << 20) * 40
    writer, runner = linked()
    with ThreadPoolExecutor(2) as pool:
        run, output = start_run(pool, runner), pool.submit(runner.ReadBytes)
        assert writer.WriteBytes(memoryview(data)) and writer.WriteClose()
        assert run.result() and bytes(output.result()) == data


def test_abort_ends_a_waiting_run_and_a_second_reader_is_refused(tmp_path):
    writer, runner = linked(SinkFile=tmp_path / "sink")
    with ThreadPoolExecutor(2) as pool:
        run = start_run(pool, runner)
        runner.AbortCurrent = True
        assert (run.result(), runner.ReadFailReason) == (False, 2)

        writer, reader = linked()
        both = [pool.submit(reader.ReadBytes) for _ in range(2)]
        while not any(read.done() for read in both):
            time.sleep(0.001)
        assert "Another thread is waiting on the same stream data." in reader.LastErrorText
        writer.WriteByte(65)
        assert sorted(bytes(read.result()) for read in both) == [b"", b"A"]
