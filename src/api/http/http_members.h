// The rows of the settings that all HTTP clients share (net/http/cls_http_base.h).
#pragma once

#include "frame/member.h"

namespace vantrel {

/// Accept, AcceptCharset, AcceptLanguage, Connection, Referer, UserAgent, MimicIE and MimicFireFox.
Members httpHeaderMembers();
/// Login, LoginDomain, Password, AuthToken, AuthSignature and the five switches of the logon method.
Members httpLoginMembers();
/// FetchFromCache, UpdateCache, NumCacheLevels, NumCacheRoots, AddCacheRoot and GetCacheRoot.
Members httpCacheMembers();

}  // namespace vantrel
