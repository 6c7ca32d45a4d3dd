#include "api/rest/cls_auth_azure_storage.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType authAzureStorageType = type<ClsAuthAzureStorage>("AuthAzureStorage", "The account and key with which a Rest object signs Azure Storage requests.", {logMembers()}, {
    field<&ClsAuthAzureStorage::AccessKey>("AccessKey", "The account key, in base64."),
    field<&ClsAuthAzureStorage::Account>("Account", "The account name."),
    field<&ClsAuthAzureStorage::Scheme>("Scheme", "SharedKey or SharedKeyLite."),
    field<&ClsAuthAzureStorage::Service>("Service", "Blob, Queue or File; any other takes the Table forms."),
    field<&ClsAuthAzureStorage::XMsVersion>("XMsVersion", "The x-ms-version field; empty for none."),
});

}  // namespace vantrel
