/*
 * Scrambles a byte string with an eight-byte key and undoes it. The result is a version byte of 3,
 * a flags byte and a block made of one random byte, an optional checksum or hash, and the payload,
 * compressed or not. The block is XORed with the repeating key and with the preceding cipher byte.
 * Decryption follows the flags in the data, whatever modes are set on the object. A key must be
 * set first, and lastError tells how the last call ended.
 */
#include "online/SimpleCrypt.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QRandomGenerator>

SimpleCrypt::SimpleCrypt() = default;

SimpleCrypt::SimpleCrypt(unsigned long long key) : m_key(key)
{
    splitKey();
}

void SimpleCrypt::setKey(unsigned long long key)
{
    m_key = key;
    splitKey();
}

// Takes the lowest byte first: key 0x0102030405060708 gives m_keyParts[0] = 0x08 and m_keyParts[7]
// = 0x01. Stored values can only be read back while this order stays.
void SimpleCrypt::splitKey()
{
    m_keyParts.clear();
    m_keyParts.resize(8);
    for (int i = 0; i < 8; ++i)
        m_keyParts[i] = char((m_key >> (8 * i)) & 0xff);
}

QByteArray SimpleCrypt::encryptToByteArray(const QString& plain)
{
    return encryptToByteArray(plain.toUtf8());
}

QByteArray SimpleCrypt::encryptToByteArray(QByteArray plain)
{
    if (!hasKey()) {
        qWarning() << "No key set.";
        m_lastError = ErrorNoKeySet;
        return QByteArray();
    }
    QByteArray payload = plain;
    char flags = 0;
    if (m_compressionMode == CompressionAlways) {
        payload = qCompress(payload, 9);
        flags |= 0x01;
    } else if (m_compressionMode == CompressionAuto) {
        const QByteArray compressed = qCompress(payload, 9);
        // qCompress puts a four-byte length in front, so short text usually grows; it is then kept
        // as it is and the flag stays clear.
        if (compressed.size() < payload.size()) {
            payload = compressed;
            flags |= 0x01;
        }
    }
    // The check covers the payload after compression, so decryption can test it before unpacking.
    QByteArray integrity;
    if (m_protectionMode == ProtectionHash) {
        integrity = QCryptographicHash::hash(payload, QCryptographicHash::Sha1);
        flags |= 0x04;
    } else if (m_protectionMode == ProtectionChecksum) {
        QDataStream s(&integrity, QIODevice::WriteOnly);
        s << qChecksum(QByteArrayView(payload));
        flags |= 0x02;
    }
    QByteArray block;
    block.append(char(QRandomGenerator::system()->generate() & 0xff));
    block.append(integrity);
    block.append(payload);
    char last = 0;
    for (int i = 0; i < block.size(); ++i) {
        // last holds the cipher byte just written, so a different random first byte changes the
        // whole block, even for the same text.
        block[i] = char(block[i] ^ m_keyParts[i % 8] ^ last);
        last = block[i];
    }
    QByteArray result;
    result.append(char(3));
    result.append(flags);
    result.append(block);
    m_lastError = ErrorNoError;
    return result;
}

QString SimpleCrypt::encryptToString(const QString& plain)
{
    return encryptToString(plain.toUtf8());
}

QString SimpleCrypt::encryptToString(QByteArray plain)
{
    const QByteArray cipher = encryptToByteArray(plain);
    return QString::fromLatin1(cipher.toBase64());
}

QByteArray SimpleCrypt::decryptToByteArray(const QString& cipher)
{
    return decryptToByteArray(QByteArray::fromBase64(cipher.toLatin1()));
}

QByteArray SimpleCrypt::decryptToByteArray(QByteArray cipher)
{
    if (!hasKey()) {
        qWarning() << "No key set.";
        m_lastError = ErrorNoKeySet;
        return QByteArray();
    }
    if (cipher.isEmpty() || cipher.at(0) != char(3)) {
        m_lastError = ErrorUnknownVersion;
        qWarning() << "Invalid version or not a cyphertext.";
        return QByteArray();
    }
    const char flags = cipher.size() > 1 ? cipher.at(1) : char(0);
    QByteArray block = cipher.mid(2);
    char last = 0;
    for (int i = 0; i < block.size(); ++i) {
        // The cipher byte is saved before it is overwritten, because the next byte is unchained
        // with it and not with the plain one.
        const char current = block[i];
        block[i] = char(current ^ last ^ m_keyParts[i % 8]);
        last = current;
    }
    block = block.mid(1); // the random byte
    if (flags & 0x02) {
        if (block.size() < 2) {
            m_lastError = ErrorIntegrityFailed;
            return QByteArray();
        }
        // QDataStream wrote the checksum high byte first: 0x12 and 0x34 make 0x1234.
        const quint16 stored = quint16((quint8(block[0]) << 8) | quint8(block[1]));
        block = block.mid(2);
        if (qChecksum(QByteArrayView(block)) != stored) {
            m_lastError = ErrorIntegrityFailed;
            return QByteArray();
        }
    } else if (flags & 0x04) {
        if (block.size() < 20) {
            m_lastError = ErrorIntegrityFailed;
            return QByteArray();
        }
        const QByteArray stored = block.left(20);
        block = block.mid(20);
        if (QCryptographicHash::hash(block, QCryptographicHash::Sha1) != stored) {
            m_lastError = ErrorIntegrityFailed;
            return QByteArray();
        }
    }
    if (flags & 0x01)
        block = qUncompress(block);
    m_lastError = ErrorNoError;
    return block;
}

QString SimpleCrypt::decryptToString(const QString& cipher)
{
    return QString::fromUtf8(decryptToByteArray(cipher));
}

QString SimpleCrypt::decryptToString(QByteArray cipher)
{
    return QString::fromUtf8(decryptToByteArray(cipher));
}
