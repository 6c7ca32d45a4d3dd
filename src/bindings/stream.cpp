#include "api/fs/cls_stream.h"
#include "api/runtime/task_members.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType streamType = type<ClsStream>("Stream", "A byte pipe from a file, memory or another stream to a file or another stream.", {logMembers(), abortMembers(), taskCallerMembers<ClsStream>()}, {
    action<&ClsStream::RunStream>("RunStream()", "Pumps the source into the sink and closes it. Other threads may write and read meanwhile."),
    query<&ClsStream::Reset>("Reset()", "Disconnects both sides and clears the counters; the settings stay."),
    action<&ClsStream::SetSinkStream>("SetSinkStream(strm)", "Makes what is written here the source of another stream."),
    action<&ClsStream::SetSourceStream>("SetSourceStream(strm)", "Makes what is written to another stream the source of this one."),
    action<&ClsStream::SetSourceBytes>("SetSourceBytes(sourceData)", "Appends bytes to the source and marks its end."),
    action<&ClsStream::SetSourceString>("SetSourceString(srcStr, charset)", "Appends a text in a charset to the source and marks its end."),

    action<&ClsStream::ReadBytes>("ReadBytes()", "The next chunk; empty at the end. During a run it waits for the run to end.").withoutLock(),
    action<&ClsStream::ReadBd>("ReadBd(binData)", "Appends the next chunk to a BinData.").withoutLock(),
    action<&ClsStream::ReadBytesENC>("ReadBytesENC(encoding)", "The next chunk in an encoding such as base64.").withoutLock(),
    action<&ClsStream::ReadString>("ReadString()", "The next chunk as text in StringCharset, never splitting a character.").withoutLock(),
    action<&ClsStream::ReadSb>("ReadSb(sb)", "Appends what ReadString would return to a StringBuilder.").withoutLock(),
    action<&ClsStream::ReadNBytes>("ReadNBytes(numBytes)", "Exactly so many bytes; after a failure, those that arrived.").withoutLock(),
    action<&ClsStream::ReadNBytesENC>("ReadNBytesENC(numBytes, encoding)", "Exactly so many bytes, in an encoding such as base64.").withoutLock(),
    action<&ClsStream::ReadToCRLF>("ReadToCRLF()", "The text up to and including the next CR LF, or the last piece.").withoutLock(),
    action<&ClsStream::ReadUntilMatch>("ReadUntilMatch(matchStr)", "The text up to and including the match, or the last piece.").withoutLock(),

    action<&ClsStream::WriteBytes>("WriteBytes(byteData)", "Writes bytes to the sink or, during a run, feeds them to the run.").withoutLock(),
    action<&ClsStream::WriteBd>("WriteBd(binData)", "Writes the bytes of a BinData.").withoutLock(),
    action<&ClsStream::WriteByte>("WriteByte(byteVal)", "Writes the low 8 bits of a number.").withoutLock(),
    action<&ClsStream::WriteBytesENC>("WriteBytesENC(byteData, encoding)", "Writes the bytes that an encoded text stands for.").withoutLock(),
    action<&ClsStream::WriteString>("WriteString(text)", "Writes a text in StringCharset.").withoutLock(),
    action<&ClsStream::WriteSb>("WriteSb(sb)", "Writes the text of a StringBuilder in StringCharset.").withoutLock(),
    action<&ClsStream::WriteClose>("WriteClose()", "Says that nothing more will be written.").withoutLock(),

    property<&ClsStream::get_CanRead>("CanRead", "Always True.").withoutLock(),
    property<&ClsStream::get_CanWrite>("CanWrite", "Always True.").withoutLock(),
    property<&ClsStream::get_DataAvailable>("DataAvailable", "Whether bytes are waiting in memory to be read.").withoutLock(),
    field<&ClsStream::pipe, &StreamPipe::chunkSize>("DefaultChunkSize", "The most that one read takes from the source; 0 means 65536.").withoutLock(),
    property<&ClsStream::get_EndOfStream>("EndOfStream", "Whether everything has been read.").withoutLock(),
    property<&ClsStream::get_IsWriteClosed>("IsWriteClosed", "Whether WriteClose has been called.").withoutLock(),
    property<&ClsBase::get_LastErrorText>("LastErrorText", "The log of the call that ended last, on whichever thread.").withoutLock(),
    property<&ClsStream::get_Length, &ClsStream::put_Length>("Length", "What is left of SourceFile, else the length that was set here, else -1.").withoutLock(),
    property<&ClsStream::get_Length32, &ClsStream::put_Length32>("Length32", "Length, or 0 when that is 2 GiB or more.").withoutLock(),
    readOnlyField<&ClsStream::pipe, &StreamPipe::numReceived>("NumReceived", "The number of bytes taken in.").withoutLock(),
    readOnlyField<&ClsStream::pipe, &StreamPipe::numSent>("NumSent", "The number of bytes given out.").withoutLock(),
    property<&ClsStream::get_ReadFailReason>("ReadFailReason", "0 no failure, 1 timed out, 2 aborted, 3 at the end, 4 source failed, 5 no source.").withoutLock(),
    field<&ClsStream::pipe, &StreamPipe::readTimeoutMs>("ReadTimeoutMs", "How long a read waits for data.").withoutLock(),
    property<&ClsStream::get_SinkFile, &ClsStream::put_SinkFile>("SinkFile", "The file that receives what is written.").withoutLock(),
    field<&ClsStream::pipe, &StreamPipe::sink, &StreamSink::append>("SinkFileAppend", "Whether SinkFile is appended to instead of replaced.").withoutLock(),
    property<&ClsStream::get_SourceFile, &ClsStream::put_SourceFile>("SourceFile", "The file that is read.").withoutLock(),
    property<&ClsStream::get_SourceFilePart, &ClsStream::put_SourceFilePart>("SourceFilePart", "Which part of SourceFile is read, from 0.").withoutLock(),
    property<&ClsStream::get_SourceFilePartSize, &ClsStream::put_SourceFilePartSize>("SourceFilePartSize", "The size of a part; 0 for the whole file.").withoutLock(),
    field<&ClsStream::StringBom>("StringBom", "Whether each text that is written starts with a byte-order mark.").withoutLock(),
    property<&ClsStream::get_StringCharset, &ClsStream::put_StringCharset>("StringCharset", "The charset of texts that are read and written.").withoutLock(),
    property<&ClsStream::get_WriteFailReason>("WriteFailReason", "0 no failure, 2 aborted, 3 closed, 4 sink failed or missing.").withoutLock(),
    field<&ClsStream::WriteTimeoutMs>("WriteTimeoutMs", "Kept for the application; no write waits on it.").withoutLock(),
});

}  // namespace vantrel
