// The data store (docs/training-data.md): self-play games kept whole, as their start position,
// their result and every move with its search score, about four bytes a position.
//
// A store is a folder of chunk files. Each chunk describes itself (games, positions, results,
// the net and settings that made it, checksums) and is written whole under a temporary name,
// then renamed, so a finished chunk is never half there. While a run plays, its finished games
// go one by one to a journal (NAME.part, locked by the run); a run that is killed leaves the
// journal behind and the next datagen on the store seals its whole games into a chunk. Chunk
// names carry the machine and a random run tag, so stores from several machines merge by
// copying their chunks into one folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "learn/posdata.h"

inline constexpr char kChunkMagic[8] = {'Q', 'M', 'G', 'A', 'M', 'E', 'S', '\0'};
inline constexpr uint32_t kChunkVersion = 2;
inline constexpr int kChunkFixedBytes = 72;
inline constexpr char kJournalMagic[8] = {'Q', 'M', 'J', 'O', 'U', 'R', 'N', '\0'};
inline constexpr const char* kChunkSuffix = ".qmgames";
inline constexpr const char* kJournalSuffix = ".part";

// One game as stored: moves in the store's 16-bit words (EncodeGameMove), each with the search
// score of the position it was played from (side to move's view, centipawns).
struct GameRecord {
    std::string sStartFen;  // X-FEN: Chess960 castling files survive the round trip
    uint8_t nResult = 1;    // from white's view: 0 black won, 1 draw, 2 white won
    std::vector<uint16_t> anMoves;
    std::vector<int16_t> anScores;
};

// The 16-bit word of a legal move of pos: from (a1 = 0) in bits 0-5, to in 6-11, the promotion
// piece (knight, bishop, rook, queen) in 12-13, bit 14 a promotion, bit 15 castling (to is the
// rook's square, so that Chess960 castling is never mistaken for a king step).
uint16_t EncodeGameMove(const Position& pos, Move m);
// The legal move of pos with that word, 0 when there is none.
Move DecodeGameMove(const Position& pos, uint16_t nWord);

// Appends the game's bytes (docs/training-data.md).
void AppendGameBytes(const GameRecord& g, std::vector<uint8_t>* pOut);
// Reads one game from p[0..n); *pnUsed gets its length. False with the reason for bytes that
// end inside the game or do not make one.
bool ParseGameBytes(const uint8_t* p, size_t n, size_t* pnUsed, GameRecord* pGame, std::string* pErr);
// Replays the game from its start, appending the positions a net learns from (not in check,
// the move played not a capture, en passant or promotion, no mate score) to *pOut when pOut is
// given. False with the reason when the start or a move is not legal.
bool ReplayGame(const GameRecord& g, std::vector<PosRecord>* pOut, std::string* pErr);

// The checksum of chunks (64-bit FNV-1a over words), also the short fingerprint of a net.
uint64_t StoreChecksum(const uint8_t* p, size_t n);

// What a chunk's header says.
struct ChunkInfo {
    std::string sPath;
    uint32_t nGames = 0, nPositions = 0;  // positions: every scored move
    uint32_t anResults[3] = {0, 0, 0};    // black wins, draws, white wins
    int64_t nCreated = 0;                 // seconds since 1970
    uint64_t nBodyBytes = 0;
    std::string sText;  // "key: value" lines: the net, the settings, the machine
};

// Writes a chunk of the games in body (their bytes back to back) as sDir/sName: first under a
// temporary name, synced, then renamed. False with the reason (the temporary file removed).
bool WriteChunk(const std::string& sDir, const std::string& sName, const std::string& sText,
                const std::vector<uint8_t>& body, std::string* pErr);
// Reads and checks a chunk's header and, with pBody, its body and checksum.
bool ReadChunk(const std::string& sPath, ChunkInfo* pInfo, std::vector<uint8_t>* pBody, std::string* pErr);
// Reads a chunk whole and replays every game: the checksums, the header's counts against the
// games found, every move legal. The positions a net learns from go to *pOut when given.
bool VerifyChunk(const std::string& sPath, ChunkInfo* pInfo, std::vector<PosRecord>* pOut, std::string* pErr);

// The folder datagen and train use when given none: $QM_CACHE/games, QM_CACHE defaulting to
// ~/.cache/quietmarmoset.
std::string DefaultStorePath();
// The chunk files of a folder, oldest first (by the time in their headers, then by name); false
// when the folder cannot be listed.
bool ListChunks(const std::string& sDir, std::vector<std::string>* pPaths, std::string* pErr);
// A name no other run uses: the machine's name, a random tag and the sequence number.
std::string NewRunTag();
std::string ChunkName(const std::string& sRunTag, int nSeq);

// A run's journal: finished games appended one at a time, the file locked while the run lives.
struct Journal {
    int nFd = -1;
    std::string sDir, sName;  // the chunk it becomes: sDir/sName
    std::string sText;
    uint32_t nGames = 0, nPositions = 0;
    uint64_t nBytes = 0;  // the journal's length after its last whole game
};
bool OpenJournal(const std::string& sDir, const std::string& sName, const std::string& sText, Journal* pJ,
                 std::string* pErr);
bool AppendJournal(Journal* pJ, const std::vector<uint8_t>& game, uint32_t nPositions, std::string* pErr);
// Seals the journal's games into its chunk and removes the journal (an empty one is removed).
bool SealJournal(Journal* pJ, std::string* pErr);
// Seals the journals of sDir that no live run holds; returns the games they gave.
uint64_t RecoverJournals(const std::string& sDir, std::string* pErr);

// Totals of a store, for datagen's resume and the check command.
struct StoreTally {
    uint64_t nChunks = 0, nGames = 0, nPositions = 0, anResults[3] = {0, 0, 0};
    uint64_t nJournalGames = 0;  // in journals not yet sealed
};
// From the chunks' headers only (quick); false when the folder cannot be read or a header is bad.
bool TallyStore(const std::string& sDir, StoreTally* pTally, std::string* pErr);
// "datacheck [STORE...]": lists each store and verifies every chunk; true when all are sound.
bool CheckStores(const std::vector<std::string>& asDirs);
// The positions a net learns from in the chunks of sDir (every chunk checked whole; nNewest > 0
// keeps the newest chunks whose scored positions reach that many). False, naming the file and
// the reason, for a chunk that fails its checks or a store without chunks.
bool LoadStore(const std::string& sDir, uint64_t nNewest, std::vector<PosRecord>* pOut, std::string* pErr);
