#include "api/text/cls_hashtable.h"
#include "api/text/cls_string_builder.h"
#include "api/text/cls_string_table.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType hashtableType = type<ClsHashtable>("Hashtable", "Strings looked up by strings.", {}, {
    action<&ClsHashtable::AddStr>("AddStr(key, value)", "Adds or replaces an entry."),
    action<&ClsHashtable::AddInt>("AddInt(key, value)", "Adds or replaces an entry with a number."),
    action<&ClsHashtable::AddQueryParams>("AddQueryParams(queryParams)", "Adds the parameters of a URL's query."),
    action<&ClsHashtable::AddFromXmlSb>("AddFromXmlSb(sb)", "Adds the entries of a document made by ToXmlSb."),
    query<&ClsHashtable::Remove>("Remove(key)", "Removes an entry."),
    query<&ClsHashtable::Clear>("Clear()", "Removes all entries."),
    action<&ClsHashtable::ClearWithNewCapacity>("ClearWithNewCapacity(capacity)", "Removes all entries. The capacity decides only the order of the keys."),
    query<&ClsHashtable::Contains>("Contains(key)", "Whether there is an entry with this key."),
    query<&ClsHashtable::ContainsIntKey>("ContainsIntKey(key)", "Whether there is an entry whose key is this number."),
    action<&ClsHashtable::LookupStr>("LookupStr(key)", "The value of an entry."),
    query<&ClsHashtable::LookupInt>("LookupInt(key)", "The value of an entry as a number, or 0."),
    action<&ClsHashtable::GetKeys>("GetKeys(keys)", "Appends all keys to a StringTable; False for a table that was never used."),
    action<&ClsHashtable::ToXmlSb>("ToXmlSb(sb)", "Appends the entries as XML to a StringBuilder."),
});

}  // namespace vantrel
