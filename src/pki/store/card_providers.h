// Choosing the key provider of a smart card by its name, and opening the card's store.
#pragma once

#include <memory>
#include <span>
#include <string>

namespace vantrel {

class CertificateStore;
class LogBase;

/// Vendors ship a provider of either generation, or both, under different names.
enum class ProviderKind { Cng, Legacy };

/// Whether the provider is known to serve a card, token or HSM.
bool isSmartCardProviderName(std::string_view name);

/// The installed provider of that name or of the vendor that it mentions. Without a preference, the first of a known
/// card. Failing these, the standard provider for cards, installed or not.
std::string chooseSmartcardProvider(ProviderKind kind, std::string_view preferred,
                                    std::span<const std::string_view> installed, LogBase& log);

/// Tries both kinds of provider; the one that failed last in the process is tried second. Null when no card is found.
std::unique_ptr<CertificateStore> openSmartcardStore(std::string_view preferredProvider, std::string_view pin,
                                                     LogBase& log);

}  // namespace vantrel
