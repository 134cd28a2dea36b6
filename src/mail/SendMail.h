#pragma once

// The mail library: sends one message with attachments through an SMTP server, and protects
// the stored mail password. A C interface, so any caller can load it.
//
// Short texts are at most 255 characters of UTF-8 (a text that is not UTF-8 is read as ISO
// 8859-1, as older callers send it); longer ones are cut. The message body is a zero-terminated
// wide-character text. On the wire the subject, the names and the body go as UTF-8.
#include <wchar.h>

#if defined(KORVA_SENDMAIL_BUILD)
#define KORVA_SENDMAIL_API __attribute__((visibility("default")))
#else
#define KORVA_SENDMAIL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Sends the message; 1 when the server took it, 0 otherwise (see UltimoErro).
//   HostPop3, PortaPop3, UsuarioPop3, SenhaPop3: accepted for older callers, not used (the
//     SMTP server authenticates the sender itself).
//   HostSmtp, PortaSmtp: the server. UsuarioSmtp, SenhaSmtp: its account, used when
//     Autenticacao is 1; a server that then offers no authentication gets no message.
//   Remetente: the sender's address; NomeRemetente: its display name (may be empty).
//   Destinatario: the recipients' addresses, separated by ";" or ",". Assunto: the subject.
//   Every address (sender, recipients, reply-to) must be one plain address: an "@" between a
//   name and a domain, no blank, no control character, no "<" or ">"; anything else is refused
//   before the server is contacted.
//   Anexos: the files to attach, a list ended by a null pointer (may be null).
//   Mensagem: the body. ConexaoSegura 1: TLS (SMTPS on port 465, STARTTLS required elsewhere),
//     with the server's certificate checked against the system's authorities, or the file of
//     authorities named by KORVA_MAIL_CA_FILE / "mail_ca_file" (else CURL_CA_BUNDLE).
//     ConexaoSegura 0: STARTTLS whenever the server offers it (the password is never sent in
//     clear text to a server that can take it encrypted), without checking the certificate.
//   ResponderPara: a Reply-To address (may be empty). TempoLimite: seconds the whole send may
//     take (0: 60). AnexosObrigatorios 1: a file that cannot be read fails the send; 0: it is
//     left out.
KORVA_SENDMAIL_API int Enviar(const char *HostPop3, int PortaPop3, const char *UsuarioPop3,
                              const char *SenhaPop3, const char *HostSmtp, int PortaSmtp,
                              const char *UsuarioSmtp, const char *SenhaSmtp, const char *Remetente,
                              const char *NomeRemetente, const char *Destinatario,
                              const char *Assunto, const char *const *Anexos,
                              const wchar_t *Mensagem, int Autenticacao, int ConexaoSegura,
                              const char *ResponderPara, int TempoLimite, int AnexosObrigatorios);

// Enviar, telling the caller the moment the message is handed over: AoEntregar(Contexto) is
// called once, when the server has taken the sender and the recipients and is about to receive
// the message. It answers 0 to go on; anything else stops the send there (nothing handed over,
// and Enviar's result is 0). A scheduled sender records "being sent" at that moment, so that a
// run stopped earlier leaves nothing that looks handed over.
KORVA_SENDMAIL_API int
EnviarComAviso(const char *HostPop3, int PortaPop3, const char *UsuarioPop3, const char *SenhaPop3,
               const char *HostSmtp, int PortaSmtp, const char *UsuarioSmtp, const char *SenhaSmtp,
               const char *Remetente, const char *NomeRemetente, const char *Destinatario,
               const char *Assunto, const char *const *Anexos, const wchar_t *Mensagem,
               int Autenticacao, int ConexaoSegura, const char *ResponderPara, int TempoLimite,
               int AnexosObrigatorios, int (*AoEntregar)(void *Contexto), void *Contexto);

// The password in its protected form (authenticated encryption under the installation's mail
// key, setting KORVA_MAIL_KEY / "mail_key": 64 hexadecimal digits). Null when there is no
// usable key. The result stays valid until the next call of this thread.
KORVA_SENDMAIL_API const char *Encrypt(const char *Senha);

// The password back from its protected form; an empty text gives an empty password. Null when
// the text was not protected under this installation's key.
KORVA_SENDMAIL_API const char *Decrypt(const char *SenhaProtegida);

// The password protected and bound to where it goes: authenticated encryption under the
// installation's mail key whose associated data is Vinculo (the company, the server's host and
// port and the account, as the caller words them). Null when there is no usable key.
KORVA_SENDMAIL_API const char *EncryptVinculado(const char *Senha, const char *Vinculo);

// The password back from EncryptVinculado's form, for the same Vinculo; an empty text gives an
// empty password. Null when it cannot be read: UltimoErro says "o servidor de e-mail da empresa
// mudou: informe a senha novamente" when the binding differs (a changed server or account never
// receives the password), or that the key is not this installation's. The older form of Encrypt
// is read too, and SenhaFormaAntiga() then answers 1: the caller stores it again bound.
KORVA_SENDMAIL_API const char *DecryptVinculado(const char *SenhaProtegida, const char *Vinculo);
KORVA_SENDMAIL_API int SenhaFormaAntiga(void);

// Wipes the library's copy of the last password Decrypt or DecryptVinculado gave (the text they
// returned reads empty from then on); a caller calls it once it has taken its own copy.
KORVA_SENDMAIL_API void EsquecerSenha(void);

// What went wrong in this thread's last failed call; never holds a password.
KORVA_SENDMAIL_API const char *UltimoErro(void);

// 1 when this thread's last failed Enviar was the server refusing the user or password (worth
// asking the password again); 0 for any other outcome.
KORVA_SENDMAIL_API int UltimoErroCredenciais(void);

#ifdef __cplusplus
}
#endif
