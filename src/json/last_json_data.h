// The structured findings of a call, which travel with its log and reach Python as LastJsonData.
#pragma once

#include "core/log_base.h"
#include "json/json_object.h"

namespace vantrel {

/// The log's report, made on first use and dropped when the next method call begins:
//
///     JsonObject& report = lastJsonData(log);
///     report.i = signerIndex;
///     report.updateString("pkcs7.verify.signerInfo[i].cert.serialNumber", serial);
JsonObject& lastJsonData(LogBase& log);

/// The report as JSON text; empty when nothing has asked for a report.
std::string getLastJsonDataText(LogBase& log);

}  // namespace vantrel
