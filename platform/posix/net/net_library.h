// The network libraries (gensio for TCP, TLS and telnet with RFC 2217,
// OpenSSL's libcrypto for the certificate's name), loaded when a port first
// names a terminal server: a run on a device carries none of them, and stays
// as small as it was.
#ifndef QUENDRIX_POSIX_NET_LIBRARY_H
#define QUENDRIX_POSIX_NET_LIBRARY_H

#include <cstddef>
#include <gensio/gensio.h>
#include <gensio/gensio_os_funcs_public.h>
#include <gensio/sergensio.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#define QX_NET_FUNCTIONS(F)           \
  F(gensio_default_os_hnd)            \
  F(str_to_gensio)                    \
  F(str_to_gensio_child)              \
  F(gensio_open)                      \
  F(gensio_open_nochild)              \
  F(gensio_close)                     \
  F(gensio_free)                      \
  F(gensio_write)                     \
  F(gensio_control)                   \
  F(gensio_err_to_str)                \
  F(gensio_set_read_callback_enable)  \
  F(gensio_set_write_callback_enable) \
  F(gensio_to_sergensio)              \
  F(sergensio_baud)                   \
  F(sergensio_datasize)               \
  F(sergensio_parity)                 \
  F(sergensio_stopbits)               \
  F(sergensio_flowcontrol)            \
  F(sergensio_dtr)                    \
  F(sergensio_rts)                    \
  F(sergensio_flush)                  \
  F(BIO_new_mem_buf)                  \
  F(BIO_free)                         \
  F(PEM_read_bio_X509)                \
  F(X509_check_host)                  \
  F(X509_check_ip_asc)                \
  F(X509_free)

struct NetLibrary {
#define QX_NET_POINTER(name) decltype(&::name) name;
  QX_NET_FUNCTIONS(QX_NET_POINTER)
#undef QX_NET_POINTER
};

// The functions, loaded at the first call; null when a library is missing,
// with the loader's words in why (size bytes).
const NetLibrary* NetLibraryLoad(char* why, size_t size);

#endif
