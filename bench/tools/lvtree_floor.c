/* The least work that prints what "lvtool tree" prints: the LV file opened read-only with SQLite, its structure,
   positions and project total read, the tree numbered and summed, and the lines written. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* One structure row; positions and quantity start at zero from the memset and gather every
   position in the node's subtree, and number is filled in by Print. */
struct Node
{
    long id, parent;
    char type;
    char* name;
    double net;
    long positions;
    double quantity;
    char number[64];
};

static struct Node* nodes;
static long count;

/* Linear search over all loaded nodes, so each lookup costs up to count steps; it returns -1 for
   an id that was not loaded, which is also how the upward walk in main stops. */
static long IndexOf(long id)
{
    for (long i = 0; i < count; ++i)
        if (nodes[i].id == id)
            return i;
    return -1;
}

/* Prints the children of parent in array order and recurses into each one, so the output is depth
   first. Numbering: depth 0 gives "2.", depth 1 appends to that prefix giving "2.3", and deeper
   levels add a dot, giving "2.3.1". */
static void Print(long parent, const char* prefix, long depth)
{
    long n = 0;
    /* The rows come ordered by ST_Order: children in their order. */
    for (long i = 0; i < count; ++i) {
        struct Node* s = &nodes[i];
        if (s->parent != parent)
            continue;
        ++n;
        if (depth == 0)
            snprintf(s->number, sizeof s->number, "%ld.", n);
        else
            snprintf(s->number, sizeof s->number, "%s%s%ld", prefix, depth == 1 ? "" : ".", n);
        /* Tabs and line breaks in a name would split the tab-separated line, so they become
           spaces. */
        for (char* c = s->name; *c; ++c)
            if (*c == '\r' || *c == '\n' || *c == '\t')
                *c = ' ';
        printf("%s\t%c\t%s\t%ld\t%.3f\t%.2f\n", s->number, s->type, s->name, s->positions, s->quantity, s->net);
        Print(s->id, s->number, depth + 1);
    }
}

int main(int argc, char** argv)
{
    sqlite3* db = NULL;
    sqlite3_stmt* st = NULL;
    if (argc != 2 || sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK)
        return 1;
    if (sqlite3_prepare_v2(db, "SELECT ST_ID, ST_Parent, ST_Order, ST_Type, ST_Name, ST_Net FROM Structure ORDER BY ST_Order",
                           -1, &st, NULL) != SQLITE_OK)
        return 1;
    long room = 64;
    nodes = malloc(sizeof *nodes * room);
    /* The array doubles when it is full: 64, 128, 256 slots and so on. */
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (count == room)
            nodes = realloc(nodes, sizeof *nodes * (room *= 2));
        struct Node* s = &nodes[count++];
        memset(s, 0, sizeof *s);
        s->id = sqlite3_column_int64(st, 0);
        s->parent = sqlite3_column_int64(st, 1);
        const unsigned char* type = sqlite3_column_text(st, 3);
        s->type = type ? (char)type[0] : ' ';
        const unsigned char* name = sqlite3_column_text(st, 4);
        s->name = strdup(name ? (const char*)name : "");
        s->net = sqlite3_column_double(st, 5);
    }
    sqlite3_finalize(st);
    /* Every position counts with its quantity for its node and each node above it. */
    if (sqlite3_prepare_v2(db, "SELECT POS_ST_ID, POS_Quantity FROM Position", -1, &st, NULL) != SQLITE_OK)
        return 1;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const double quantity = sqlite3_column_double(st, 1);
        /* A position counts for its own node and then for each ancestor, until IndexOf finds no
           parent (for example a root's parent 0). */
        for (long i = IndexOf(sqlite3_column_int64(st, 0)); i >= 0; i = IndexOf(nodes[i].parent)) {
            ++nodes[i].positions;
            nodes[i].quantity += quantity;
        }
    }
    sqlite3_finalize(st);
    /* The roots are the nodes whose parent is 0. */
    Print(0, "", 0);
    double total = 0;
    /* A missing Project table or row leaves the total at 0 instead of failing the program. */
    if (sqlite3_prepare_v2(db, "SELECT PRJ_Net FROM Project", -1, &st, NULL) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        total = sqlite3_column_double(st, 0);
    sqlite3_finalize(st);
    printf("total\t%.2f\n", total);
    sqlite3_close(db);
    return 0;
}
