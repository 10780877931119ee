/*
 * Packs positions into fixed 32-byte records and reads and writes files of them. PackPosition and
 * RecordPieces walk the occupancy bitboard the same way: pieces go in rising square order, so the
 * n-th set bit owns the n-th nibble. UnpackPosition rebuilds a FEN from a record and hands it to
 * the engine's FEN parser. OpenPosData, LoadPosData and CreatePosData all go through CheckHeader.
 * CheckHeader compares the 16 header bytes with those WritePosDataHeader makes and derives the
 * record count from the file size.
 */
#include "learn/posdata.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

bool Fail(std::string* pErr, const std::string& s) {
    if (pErr) *pErr = s;
    return false;
}

// Checks the header of an open file and counts its whole records.
bool CheckHeader(FILE* f, const char* szPath, uint64_t* pnRecords, bool* pbTorn, std::string* pErr) {
    uint8_t h[kPosDataHeaderBytes];
    if (fread(h, 1, sizeof h, f) != sizeof h)
        return Fail(pErr, std::string(szPath) + ": too short for a data file");
    uint8_t want[kPosDataHeaderBytes];
    WritePosDataHeader(want);
    // The first eight bytes are the magic. The next eight hold the version and record size, so a
    // file with another record layout is refused.
    if (memcmp(h, want, 8) != 0) return Fail(pErr, std::string(szPath) + ": not a QuietMarmoset data file");
    if (memcmp(h + 8, want + 8, 8) != 0)
        return Fail(pErr, std::string(szPath) + ": another format version or record size");
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return Fail(pErr, std::string(szPath) + ": " + strerror(errno));
    // The fread above left the file positioned just after the header, where LoadPosData reads
    // from. A file of 16 + 32*10 + 5 bytes gives 10 records and torn = true.
    const uint64_t nBody = uint64_t(st.st_size) - kPosDataHeaderBytes;
    *pnRecords = nBody / kPosRecordBytes;
    *pbTorn = nBody % kPosRecordBytes != 0;
    return true;
}

}  // namespace

void WritePosDataHeader(uint8_t* a) {
    memcpy(a, kPosDataMagic, 8);
    // The version and the record size are written as 4-byte little-endian values.
    for (int i = 0; i < 4; i++) a[8 + i] = uint8_t(kPosDataVersion >> (8 * i));
    for (int i = 0; i < 4; i++) a[12 + i] = uint8_t(uint32_t(kPosRecordBytes) >> (8 * i));
}

// Store square s reads engine square s ^ 7. Pieces beyond the 32nd are skipped and not marked in
// the occupancy either, so the bits and the nibbles stay in step. Piece n goes into byte n/2, in
// the low half when n is even: the third piece (n = 2) fills the low half of anPieces[1].
PosRecord PackPosition(const Position& pos, int nScore, int nResult, int nFullMove) {
    PosRecord r{};
    int n = 0;
    for (int s = 0; s < 64; s++) {
        const int code = pos.aBoard[s ^ 7];
        if (!code || n >= 32) continue;
        r.nOccupancy |= uint64_t(1) << s;
        const int nibble = CodeColour(code) * 8 + CodeType(code);
        r.anPieces[n / 2] |= uint8_t(nibble << (4 * (n & 1)));
        n++;
    }
    // The score is clamped before narrowing, so mate-range values still fit in int16_t.
    r.nScore = int16_t(std::clamp(nScore, -32000, 32000));
    r.nResult = uint8_t(nResult);
    r.nFlags = uint8_t(pos.bSideToMove | (pos.nCastling & 15) << 1);
    // Any square outside 0..63, including a negative "none", is stored as 64. A real square gets
    // the same file flip as the pieces.
    r.nEpSquare = uint8_t(pos.nEpSquare >= 0 && pos.nEpSquare < 64 ? pos.nEpSquare ^ 7 : 64);
    r.nFifty = pos.nFifty;
    r.nFullMove = uint16_t(std::clamp(nFullMove, 0, 65535));
    return r;
}

// countr_zero yields the lowest remaining square, and occ &= occ - 1 clears it. The squares
// therefore come out in the same rising order PackPosition filled the nibbles. Bit 3 of a nibble
// is the colour, and the low three bits are the type.
int RecordPieces(const PosRecord& r, PackedPiece* aOut) {
    int n = 0;
    uint64_t occ = r.nOccupancy;
    while (occ && n < 32) {
        const int s = std::countr_zero(occ);
        occ &= occ - 1;
        const int nibble = (r.anPieces[n / 2] >> (4 * (n & 1))) & 15;
        aOut[n++] = {uint8_t(nibble >> 3), uint8_t(nibble & 7), uint8_t(s)};
    }
    return n;
}

bool UnpackPosition(const PosRecord& r, Position* pos) {
    // These are rejected before decoding: more than 32 set bits would outrun the 16 bytes of
    // nibbles, a result above 2 has no meaning, and an en-passant value above 64 is no square.
    if (std::popcount(r.nOccupancy) > 32 || r.nResult > 2 || r.nEpSquare > 64) return false;
    // Through a FEN, so that the record meets the same checks (kings, pawns, castling rights,
    // en passant) as any other position the engine is given.
    PackedPiece a[32];
    const int n = RecordPieces(r, a);
    char board[64];
    memset(board, 0, sizeof board);
    for (int i = 0; i < n; i++) {
        // Nibble types 0 and 7 name no piece. Types 1..6 index "pnbrqk", and white's letter is
        // made uppercase.
        if (a[i].nType < PAWN || a[i].nType > KING) return false;
        board[a[i].nSquare] = "pnbrqk"[a[i].nType - 1];
        if (a[i].nColour == WHITE) board[a[i].nSquare] = char(board[a[i].nSquare] - 'a' + 'A');
    }
    std::string fen;
    // Ranks are emitted from the eighth down, files a to h, with board indexed rank * 8 + file (a1
    // = 0).
    for (int rank = 7; rank >= 0; rank--) {
        int nEmpty = 0;
        for (int file = 0; file < 8; file++) {
            const char c = board[rank * 8 + file];
            if (!c) {
                nEmpty++;
                continue;
            }
            // A run of empty squares is written as one digit before the next piece, or at the
            // rank's end.
            if (nEmpty) fen += char('0' + nEmpty), nEmpty = 0;
            fen += c;
        }
        if (nEmpty) fen += char('0' + nEmpty);
        if (rank) fen += '/';
    }
    fen += (r.nFlags & 1) ? " b " : " w ";
    const int nRights = (r.nFlags >> 1) & 15;
    if (!nRights) fen += '-';
    if (nRights & CASTLE_WK) fen += 'K';
    if (nRights & CASTLE_WQ) fen += 'Q';
    if (nRights & CASTLE_BK) fen += 'k';
    if (nRights & CASTLE_BQ) fen += 'q';
    fen += ' ';
    if (r.nEpSquare == 64) {
        fen += '-';
    } else {
        fen += char('a' + (r.nEpSquare & 7));
        fen += char('1' + (r.nEpSquare >> 3));
    }
    char tail[32];
    // The record may hold 0 for the full-move number, since PackPosition clamps at 0, so at least
    // 1 is written.
    snprintf(tail, sizeof tail, " %d %d", r.nFifty, std::max<int>(1, r.nFullMove));
    fen += tail;
    static thread_local GameState g;
    return ParseFenQuiet(pos, &g, fen.c_str());
}

FILE* OpenPosData(const char* szPath, uint64_t* pnRecords, bool* pbTorn, std::string* pErr) {
    FILE* f = fopen(szPath, "rb");
    if (!f) {
        Fail(pErr, std::string("cannot open ") + szPath + ": " + strerror(errno));
        return nullptr;
    }
    if (!CheckHeader(f, szPath, pnRecords, pbTorn, pErr)) {
        fclose(f);
        return nullptr;
    }
    return f;
}

bool LoadPosData(const char* szPath, std::vector<PosRecord>* pOut, bool* pbTorn, std::string* pErr) {
    uint64_t n = 0;
    FILE* f = OpenPosData(szPath, &n, pbTorn, pErr);
    if (!f) return false;
    const size_t nOld = pOut->size();
    // Records are read straight into the vector's storage, which works because PosRecord is
    // exactly kPosRecordBytes. After a short read the vector keeps what did arrive and the call
    // fails.
    pOut->resize(nOld + n);
    const size_t nRead = fread(pOut->data() + nOld, kPosRecordBytes, n, f);
    fclose(f);
    pOut->resize(nOld + nRead);
    if (nRead != n) return Fail(pErr, std::string(szPath) + ": read error");
    return true;
}

FILE* CreatePosData(const char* szPath, bool bAppend, uint64_t* pnRecords, std::string* pErr) {
    *pnRecords = 0;
    // The append path is taken only for an existing file. A missing one falls through to be
    // created with a fresh header.
    if (bAppend && access(szPath, F_OK) == 0) {
        bool bTorn = false;
        // "r+b" allows reading the header and writing records without truncating the file.
        FILE* f = fopen(szPath, "r+b");
        if (!f) {
            Fail(pErr, std::string("cannot open ") + szPath + " to append: " + strerror(errno));
            return nullptr;
        }
        if (!CheckHeader(f, szPath, pnRecords, &bTorn, pErr)) {
            fclose(f);
            return nullptr;
        }
        // An interrupted run may have left part of a record: cut it off so that the records
        // appended now stay aligned.
        const off_t nWhole = off_t(kPosDataHeaderBytes + *pnRecords * kPosRecordBytes);
        if (bTorn && ftruncate(fileno(f), nWhole) != 0) {
            Fail(pErr, std::string("cannot cut the torn record off ") + szPath + ": " + strerror(errno));
            fclose(f);
            return nullptr;
        }
        // Writing resumes right after the last whole record, which is the file's end once any torn
        // tail is gone.
        fseeko(f, nWhole, SEEK_SET);
        return f;
    }
    // Without bAppend, "wb" empties any existing file.
    FILE* f = fopen(szPath, "wb");
    if (!f) {
        Fail(pErr, std::string("cannot create ") + szPath + ": " + strerror(errno));
        return nullptr;
    }
    uint8_t h[kPosDataHeaderBytes];
    WritePosDataHeader(h);
    // The header is flushed so that it is in the file before any record is written.
    if (fwrite(h, 1, sizeof h, f) != sizeof h || fflush(f) != 0) {
        Fail(pErr, std::string("cannot write ") + szPath + ": " + strerror(errno));
        fclose(f);
        return nullptr;
    }
    return f;
}
