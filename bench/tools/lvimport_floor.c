/* The least work that makes the LV file "lvtool import" makes: the rows the tool stored, read from a flat file of
   typed values written beforehand, inserted with prepared statements into a new SQLite file in one transaction.

   lvimport_floor ROWS OUT.zlv

   ROWS holds records, each led by one byte:
     'S' u32 length, SQL     a statement to run as it stands (pragmas, tables, indexes)
     'T' u32 length, SQL, u32 columns
                             the insert statement of the rows that follow
     'R' values              one row: per column a type byte, 1 int64, 2 double, 3 text (u32 length, bytes),
                             4 blob (u32 length, bytes), 5 null
     'E'                     the end */
#include <sqlite3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const unsigned char* at;
static const unsigned char* end;

static int Take(void* dst, size_t n)
{
    if ((size_t)(end - at) < n)
        return 0;
    memcpy(dst, at, n);
    at += n;
    return 1;
}

static int Fail(const char* what, sqlite3* db)
{
    fprintf(stderr, "lvimport_floor: %s%s%s\n", what, db ? ": " : "", db ? sqlite3_errmsg(db) : "");
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 3)
        return Fail("usage: lvimport_floor ROWS OUT.zlv", NULL);
    FILE* f = fopen(argv[1], "rb");
    if (!f)
        return Fail("the rows cannot be read", NULL);
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* data = malloc(size > 0 ? (size_t)size : 1);
    if (!data || fread(data, 1, (size_t)size, f) != (size_t)size)
        return Fail("the rows cannot be read", NULL);
    fclose(f);
    at = data;
    end = data + size;

    unlink(argv[2]);
    sqlite3* db = NULL;
    if (sqlite3_open(argv[2], &db) != SQLITE_OK)
        return Fail("cannot open the output", db);
    sqlite3_stmt* insert = NULL;
    uint32_t columns = 0;
    int inTransaction = 0;
    for (;;) {
        unsigned char kind = 0;
        if (!Take(&kind, 1))
            return Fail("the rows end early", NULL);
        if (kind == 'E')
            break;
        if (kind == 'S' || kind == 'T') {
            uint32_t length = 0;
            if (!Take(&length, 4) || (size_t)(end - at) < length)
                return Fail("bad statement", NULL);
            char* sql = malloc(length + 1);
            memcpy(sql, at, length);
            sql[length] = 0;
            at += length;
            /* Pragmas go first, outside the transaction; everything after them inside it. */
            if (!inTransaction && strncmp(sql, "PRAGMA", 6) != 0) {
                if (sqlite3_exec(db, "BEGIN", NULL, NULL, NULL) != SQLITE_OK)
                    return Fail("BEGIN", db);
                inTransaction = 1;
            }
            if (kind == 'S') {
                if (sqlite3_exec(db, sql, NULL, NULL, NULL) != SQLITE_OK)
                    return Fail(sql, db);
            } else {
                sqlite3_finalize(insert);
                if (!Take(&columns, 4) || sqlite3_prepare_v2(db, sql, -1, &insert, NULL) != SQLITE_OK)
                    return Fail(sql, db);
            }
            free(sql);
            continue;
        }
        if (kind != 'R' || !insert)
            return Fail("bad record", NULL);
        for (uint32_t c = 1; c <= columns; ++c) {
            unsigned char type = 0;
            if (!Take(&type, 1))
                return Fail("the row ends early", NULL);
            if (type == 1) {
                int64_t v;
                if (!Take(&v, 8))
                    return Fail("bad integer", NULL);
                sqlite3_bind_int64(insert, (int)c, v);
            } else if (type == 2) {
                double v;
                if (!Take(&v, 8))
                    return Fail("bad number", NULL);
                sqlite3_bind_double(insert, (int)c, v);
            } else if (type == 3 || type == 4) {
                uint32_t length = 0;
                if (!Take(&length, 4) || (size_t)(end - at) < length)
                    return Fail("bad text", NULL);
                if (type == 3)
                    sqlite3_bind_text(insert, (int)c, (const char*)at, (int)length, SQLITE_STATIC);
                else
                    sqlite3_bind_blob(insert, (int)c, at, (int)length, SQLITE_STATIC);
                at += length;
            } else {
                sqlite3_bind_null(insert, (int)c);
            }
        }
        if (sqlite3_step(insert) != SQLITE_DONE)
            return Fail("insert", db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (inTransaction && sqlite3_exec(db, "COMMIT", NULL, NULL, NULL) != SQLITE_OK)
        return Fail("COMMIT", db);
    if (sqlite3_close(db) != SQLITE_OK)
        return Fail("close", db);
    free(data);
    return 0;
}
