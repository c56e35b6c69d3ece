// The self-signed https test server on Beast and OpenSSL.
#include "tls_loopback_server.h"

#include "loopback_listener.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>

#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace korvane::updater::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Stream = beast::ssl_stream<beast::tcp_stream>;

// A P-256 key and a one-hour certificate for `address` signed by itself; its PEM text.
std::string use_self_signed_certificate(ssl::context& context, const std::string& address) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  // The version field counts from zero, so 2 means X.509 version 3, the one that allows the
  // extension added below.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
  // Both times are offsets in seconds from now, so the certificate is valid at once and for 3600
  // seconds.
  X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(address.c_str()), -1, -1,
                             0);
  // An issuer equal to the subject marks it as self-signed. The name is copied, so its entry has
  // to be added before this call.
  X509_set_issuer_name(certificate, name);
  // A client that connects to an IP address compares it with the IP entries here and not with the
  // common name.
  X509_EXTENSION* alt_name = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, ("IP:" + address).c_str());
  X509_add_ext(certificate, alt_name, -1);
  X509_EXTENSION_free(alt_name);
  // The signature covers all the fields set above, so signing has to come last.
  X509_sign(certificate, key, EVP_sha256());
  // The context takes its own references to the certificate and the key, so both can be freed
  // below.
  SSL_CTX_use_certificate(context.native_handle(), certificate);
  SSL_CTX_use_PrivateKey(context.native_handle(), key);
  BIO* pem = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(pem, certificate);
  char* data = nullptr;
  const long size = BIO_get_mem_data(pem, &data);
  // The data pointer leads into the BIO's own memory, so the text is copied before the BIO is
  // freed.
  std::string text(data, static_cast<std::size_t>(size));
  BIO_free(pem);
  X509_free(certificate);
  EVP_PKEY_free(key);
  return text;
}

}  // namespace

// io and acceptor are references into listener, so listener has to be declared, and thus built,
// before them.
struct TlsLoopbackServer::Impl {
  LoopbackListener listener;
  asio::io_context& io = listener.io;
  ssl::context context{ssl::context::tls_server};
  tcp::acceptor& acceptor = listener.acceptor;
  std::atomic<int> handshakes{0};
  std::string certificate_pem;

  void accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      // No member holds the connection. Each handler captures the stream, and it closes when the
      // last one, after the write, lets go.
      auto stream = std::make_shared<Stream>(std::move(socket), context);
      stream->async_handshake(ssl::stream_base::server, [this, stream](beast::error_code ec) {
        if (ec) return;
        ++handshakes;
        auto buffer = std::make_shared<beast::flat_buffer>();
        auto request = std::make_shared<http::request<http::string_body>>();
        http::async_read(*stream, *buffer, *request, [stream, buffer, request](beast::error_code ec, std::size_t) {
          if (ec) return;
          auto response = std::make_shared<http::response<http::string_body>>(http::status::ok, 11);
          response->body() = "{}";
          response->prepare_payload();
          http::async_write(*stream, *response, [stream, response](beast::error_code, std::size_t) {});
        });
      });
      // The next accept is queued without waiting for this handshake, so a stalled client does not
      // block others. A failed accept returns earlier and ends the chain.
      accept();
    });
  }
};

TlsLoopbackServer::TlsLoopbackServer(const std::string& certified_address) : impl_(std::make_unique<Impl>()) {
  // The certificate must be in the context before the listener starts, since each accepted stream
  // is built from that context.
  impl_->certificate_pem = use_self_signed_certificate(impl_->context, certified_address);
  impl_->listener.start([this] { impl_->accept(); });
}

// The handlers hold a bare pointer to Impl, so the listener is stopped before Impl is destroyed.
TlsLoopbackServer::~TlsLoopbackServer() { impl_->listener.stop(); }

std::string TlsLoopbackServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(impl_->listener.port) + path;
}

int TlsLoopbackServer::handshakes() const { return impl_->handshakes.load(); }

std::string TlsLoopbackServer::certificate_pem() const { return impl_->certificate_pem; }

}  // namespace korvane::updater::testing
