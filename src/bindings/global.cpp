#include "api/runtime/cls_global.h"
#include "frame/binding.h"

namespace vantrel {
namespace {

template <auto value>
Member setting(std::string_view name, std::string_view summary) {
    return property<&ClsGlobal::get<value>, &ClsGlobal::put<value>>(name, summary).withoutLock();
}

}  // namespace

const PythonType globalType = type<ClsGlobal>("Global", "Settings that hold for the whole process.", {logMembers(), optionMembers()}, {
    property<&ClsGlobal::get_AnsiCodePage, &ClsGlobal::put_AnsiCodePage>("AnsiCodePage", "The code page meant by \"ANSI\": always 1252."),
    setting<&ProcessSettings::defaultNtlmVersion>("DefaultNtlmVersion", "The NTLM version that logons speak, 1 or 2."),
    setting<&ProcessSettings::defaultUtf8>("DefaultUtf8", "Has no effect: text is always UTF-8."),
    setting<&ProcessSettings::dnsTimeToLiveMs>("DnsTimeToLive", "Milliseconds for which a cached address holds; 0 for ever."),
    setting<&ProcessSettings::dnsCaching>("EnableDnsCaching", "Whether resolved host names are cached."),
    setting<&ProcessSettings::preferIpv6>("PreferIpv6", "The PreferIpv6 that new objects start with."),
    setting<&ProcessSettings::usePkcsConstructedEncoding>("UsePkcsConstructedEncoding", "Whether CMS content is written as a constructed octet string."),
    setting<&ProcessSettings::verboseTls>("VerboseTls", "Whether objects made from now on log the details of TLS."),
    property<&ClsGlobal::get<&ProcessSettings::maxThreads>, &ClsGlobal::put_MaxThreads>("MaxThreads", "The most workers the thread pool may have, 1 to 500."),
    property<&ClsGlobal::get_ThreadPoolLogPath, &ClsGlobal::put_ThreadPoolLogPath>("ThreadPoolLogPath", "A file to which the thread pool appends what it does."),
    action<&ClsGlobal::DnsClearCache>("DnsClearCache()", "Forgets all cached host addresses."),
    action<&ClsGlobal::FinalizeThreadPool>("FinalizeThreadPool()", "Stops the thread pool and cancels the tasks that wait for it."),
    action<&ClsGlobal::ThreadPoolLogLine>("ThreadPoolLogLine(line)", "Adds a line to the thread pool's log."),
});

}  // namespace vantrel
