/*
 * Defines the reply code for the state certificate and its nested entries.
 */
#include "models/payroll/state_certificate.h"

#include "models/record_io.h"

namespace velquorn::models {

VQ_REPLY_DEFINE(CertificateField);
VQ_REPLY_DEFINE(CertificateChoice);
VQ_REPLY_DEFINE(StateCertificate);

}  // namespace velquorn::models
