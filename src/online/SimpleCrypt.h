#pragma once
// The setting-string cipher that older versions stored the SoundCloud account with in the
// settings document. It is obfuscation, not protection; the program only reads such values
// once to move them into the keychain (writing stays for tests and tools).

#include <QByteArray>
#include <QString>
#include <QVector>

class SimpleCrypt {
public:
    enum CompressionMode { CompressionAuto = 0, CompressionAlways = 1, CompressionNever = 2 };
    enum IntegrityProtectionMode { ProtectionNone = 0, ProtectionChecksum = 1, ProtectionHash = 2 };
    enum Error { ErrorNoError = 0, ErrorNoKeySet = 1, ErrorUnknownVersion = 2, ErrorIntegrityFailed = 3 };

    SimpleCrypt();
    explicit SimpleCrypt(unsigned long long key);

    void setKey(unsigned long long key);
    bool hasKey() const { return !m_keyParts.isEmpty(); }
    void setCompressionMode(int mode) { m_compressionMode = mode; }
    void setIntegrityProtectionMode(int mode) { m_protectionMode = mode; }
    int lastError() const { return m_lastError; }

    QByteArray encryptToByteArray(QByteArray plain);
    QByteArray encryptToByteArray(const QString& plain);
    QString encryptToString(QByteArray plain);
    QString encryptToString(const QString& plain);
    QByteArray decryptToByteArray(QByteArray cipher);
    QByteArray decryptToByteArray(const QString& cipher);
    QString decryptToString(QByteArray cipher);
    QString decryptToString(const QString& cipher);

private:
    void splitKey();

    unsigned long long m_key = 0;
    QVector<char> m_keyParts;
    int m_compressionMode = CompressionAuto;
    int m_protectionMode = ProtectionChecksum;
    int m_lastError = ErrorNoError;
};
