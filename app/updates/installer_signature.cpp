#include "app/updates/installer_signature.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace ks {

namespace {

// A larger signature file is no signature of ours.
constexpr size_t kMaxSignatureBytes = 1 << 20;

struct TFree {
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
  void operator()(X509_STORE* p) const { X509_STORE_free(p); }
  void operator()(X509_VERIFY_PARAM* p) const { X509_VERIFY_PARAM_free(p); }
};
template <typename T>
using TOwned = std::unique_ptr<T, TFree>;

std::string SignatureLibraryText() {
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  const char* reason = ERR_reason_error_string(code);
  return reason != nullptr ? reason : "unknown error";
}

EInstallerSignatureError Refused(const std::string& Why) {
  return EInstallerSignatureError("The signature of the downloaded update file is not valid: " + Why + ".");
}

TOwned<CMS_ContentInfo> ReadCms(std::string_view Signature) {
  ERR_clear_error();
  if (Signature.empty()) throw Refused("the signature file is empty");
  if (Signature.size() > kMaxSignatureBytes) throw Refused("the signature file is too large");
  TOwned<BIO> in(BIO_new_mem_buf(Signature.data(), static_cast<int>(Signature.size())));
  if (!in) throw Refused(SignatureLibraryText());
  TOwned<CMS_ContentInfo> cms(d2i_CMS_bio(in.get(), nullptr));
  if (!cms) throw Refused("the signature file could not be read (" + SignatureLibraryText() + ")");
  if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) throw Refused("the file holds no signature");
  if (CMS_is_detached(cms.get()) != 1) throw Refused("the signature is not a detached one");
  return cms;
}

std::string CommonName(X509* Certificate) {
  X509_NAME* subject = X509_get_subject_name(Certificate);
  if (subject == nullptr) return {};
  const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
  if (at < 0) return {};
  // A subject with two common names names nobody in particular.
  if (X509_NAME_get_index_by_NID(subject, NID_commonName, at) >= 0) return {};
  ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at));
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, value);
  if (length < 0) return {};
  std::string name(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  // An embedded NUL would let a longer name pass as a shorter one.
  if (name.find('\0') != std::string::npos) return {};
  return name;
}

// Calls Pump after each megabyte read through the BIO it watches.
struct TPumpEvery {
  const std::function<void()>& Pump;
  size_t Unpumped = 0;
};

long PumpAfterReads(BIO* Bio, int Operation, const char*, size_t, int, long, int Result, size_t* Processed) {
  if (Operation == (BIO_CB_READ | BIO_CB_RETURN) && Result > 0 && Processed != nullptr) {
    auto* pumping = reinterpret_cast<TPumpEvery*>(BIO_get_callback_arg(Bio));
    pumping->Unpumped += *Processed;
    if (pumping->Unpumped >= (1u << 20)) {
      pumping->Unpumped = 0;
      pumping->Pump();
    }
  }
  return Result;
}

}  // namespace

std::vector<std::string> ReadInstallerSignature(std::string_view Signature) {
  TOwned<CMS_ContentInfo> cms = ReadCms(Signature);
  std::vector<std::string> names;
  STACK_OF(X509)* certificates = CMS_get1_certs(cms.get());
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  for (int i = 0; i < sk_CMS_SignerInfo_num(signers); ++i) {
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, i);
    for (int j = 0; j < sk_X509_num(certificates); ++j) {
      X509* certificate = sk_X509_value(certificates, j);
      if (CMS_SignerInfo_cert_cmp(signer, certificate) == 0) {
        names.push_back(CommonName(certificate));
        break;
      }
    }
  }
  sk_X509_pop_free(certificates, X509_free);
  ERR_clear_error();
  return names;
}

void VerifyInstallerSignature(const std::string& InstallerFile, std::string_view Signature,
                              const TInstallerPublisher& Publisher, int64_t CheckTime,
                              const std::function<void()>& Pump) {
  if (Publisher.Name.empty() || Publisher.CAFile.empty())
    throw EInstallerSignatureError(
        "The publisher of update files is not configured, so the downloaded update file cannot be checked.");
  TOwned<CMS_ContentInfo> cms = ReadCms(Signature);
  if (sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms.get())) != 1) throw Refused("it must have exactly one signer");

  TOwned<X509_STORE> store(X509_STORE_new());
  if (!store || X509_STORE_load_file(store.get(), Publisher.CAFile.c_str()) != 1)
    throw Refused("the publisher's certificates could not be read (" + SignatureLibraryText() + ")");
  TOwned<X509_VERIFY_PARAM> param(X509_VERIFY_PARAM_new());
  X509_VERIFY_PARAM_set_time(param.get(), static_cast<time_t>(CheckTime));
  // The code-signing use is checked on the signer below; the chain's own
  // uses are checked as for any purpose (the e-mail default would refuse
  // a code-signing certificate).
  X509_VERIFY_PARAM_set_purpose(param.get(), X509_PURPOSE_ANY);
  X509_STORE_set1_param(store.get(), param.get());

  TOwned<BIO> data(BIO_new_file(InstallerFile.c_str(), "rb"));
  if (!data) throw Refused("the downloaded file could not be read");
  TPumpEvery pumping{Pump};
  if (Pump) {
    BIO_set_callback_arg(data.get(), reinterpret_cast<char*>(&pumping));
    BIO_set_callback_ex(data.get(), PumpAfterReads);
  }
  if (CMS_verify(cms.get(), nullptr, store.get(), data.get(), nullptr, CMS_BINARY) != 1)
    throw Refused(SignatureLibraryText());

  STACK_OF(X509)* signers = CMS_get0_signers(cms.get());
  X509* signer = sk_X509_num(signers) == 1 ? sk_X509_value(signers, 0) : nullptr;
  const bool named = signer != nullptr && CommonName(signer) == Publisher.Name;
  const bool codeSigning = signer != nullptr && (X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) != 0 &&
                           (X509_get_extended_key_usage(signer) & XKU_CODE_SIGN) != 0;
  sk_X509_free(signers);
  ERR_clear_error();
  if (!named) throw Refused("it was not made by " + Publisher.Name);
  if (!codeSigning) throw Refused("the signer's certificate is not one for signing programs");
}

}  // namespace ks
