#include "text/charset/character_gatherer.h"

#include "text/charset/encoding_convert.h"
#include "text/charset/whole_characters.h"

namespace vantrel {

DataBuffer CharacterGatherer::take(ByteView piece, bool isLast) {
    held_.append(piece);
    ByteView text = held_;
    if (atStart_ && (isLast || wholeCharactersLength(codePage_, text) > 0)) {
        codePage_ = EncodingConvert::takeByteOrderMark(codePage_, text);
        atStart_ = false;
    }
    DataBuffer whole(isLast ? text : text.first(wholeCharactersLength(codePage_, text)));
    held_.removeChunk(0, held_.size() - text.size() + whole.size());
    return whole;
}

}  // namespace vantrel
