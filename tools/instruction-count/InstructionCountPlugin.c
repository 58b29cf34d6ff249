/* A qemu user-mode plug-in that counts the guest instructions a program
 * executes and prints the total when it exits. With it, our instruction
 * counts on aarch64 and armhf are as repeatable as callgrind's on x86_64,
 * without ARM hardware.
 *
 *   qemu-aarch64 -plugin qemu-instruction-count.so[,marks=FILE][,profile=FILE] PROGRAM ...
 *
 * With marks=FILE it also writes, one per line, the running total at every
 * call of the program's function instruction_count_mark (the block driver
 * calls it before each block and once after the last), so the cost of every
 * single block can be read off the differences. With profile=FILE it writes
 * every translated block that ran: guest address, instructions, executions
 * (profile.py attributes them to the plug-in's functions).
 *
 * qemu loads it with -plugin FILE; it talks to qemu through qemu's plug-in
 * interface (version 1, as qemu 7.2 has it), whose few calls are declared
 * here. The total goes to standard error as "instructions: N". */
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <stddef.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
typedef struct qemu_info_t qemu_info_t;

enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 = 0 };
enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS = 0 };

typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu_index, void* userdata);

extern void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
extern size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
extern struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx);
extern const char* qemu_plugin_insn_symbol(const struct qemu_plugin_insn* insn);
extern uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb* tb);
extern void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb* tb, enum qemu_plugin_op op,
                                                     void* ptr, uint64_t imm);
extern void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb* tb, qemu_plugin_vcpu_udata_cb_t cb,
                                                 enum qemu_plugin_cb_flags flags, void* userdata);
extern void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

static const char kMarkSymbol[] = "instruction_count_mark";

/* The programs measured are single-threaded where it counts; one counter. */
static uint64_t instructionCount;

static const char* marksPath;
static const char* profilePath;

/* One translated block of the profile: where, how long, how often it ran. */
typedef struct {
    uint64_t vaddr;
    uint64_t instructions;
    uint64_t executions;
} ProfiledBlock;
static ProfiledBlock** profiled;
static size_t profiledCount, profiledCapacity;
static uint64_t* marks;
static size_t markCount, markCapacity;

/* The counter already holds the marker block's own instructions (inline
 * adds run before callbacks); every mark includes them alike. */
static void onMark(unsigned int vcpu, void* userdata) {
    (void)vcpu;
    (void)userdata;
    if (markCount == markCapacity) {
        size_t capacity = markCapacity ? 2 * markCapacity : 65536;
        uint64_t* grown = realloc(marks, capacity * sizeof *marks);
        if (grown == NULL) return;
        marks = grown;
        markCapacity = capacity;
    }
    marks[markCount++] = instructionCount;
}

/* Each translated block adds its length every time it runs: no call per
 * instruction, so the emulator stays fast. */
static void onTranslate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
    (void)id;
    size_t n = qemu_plugin_tb_n_insns(tb);
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &instructionCount, (uint64_t)n);
    if (profilePath != NULL && n > 0) {
        if (profiledCount == profiledCapacity) {
            size_t capacity = profiledCapacity ? 2 * profiledCapacity : 4096;
            ProfiledBlock** grown = realloc(profiled, capacity * sizeof *profiled);
            if (grown == NULL) return;
            profiled = grown;
            profiledCapacity = capacity;
        }
        ProfiledBlock* block = calloc(1, sizeof *block);
        if (block == NULL) return;
        block->vaddr = qemu_plugin_tb_vaddr(tb);
        block->instructions = n;
        profiled[profiledCount++] = block;
        qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &block->executions, 1);
    }
    if (marksPath == NULL || n == 0) return;
    const char* symbol = qemu_plugin_insn_symbol(qemu_plugin_tb_get_insn(tb, 0));
    if (symbol != NULL && strcmp(symbol, kMarkSymbol) == 0)
        qemu_plugin_register_vcpu_tb_exec_cb(tb, onMark, QEMU_PLUGIN_CB_NO_REGS, NULL);
}

static void onExit(qemu_plugin_id_t id, void* userdata) {
    (void)id;
    (void)userdata;
    fprintf(stderr, "instructions: %" PRIu64 "\n", instructionCount);
    if (marksPath != NULL) {
        FILE* f = fopen(marksPath, "w");
        if (f == NULL) {
            perror(marksPath);
        } else {
            for (size_t i = 0; i < markCount; ++i) fprintf(f, "%" PRIu64 "\n", marks[i]);
            fclose(f);
        }
    }
    if (profilePath != NULL) {
        FILE* f = fopen(profilePath, "w");
        if (f == NULL) {
            perror(profilePath);
            return;
        }
        for (size_t i = 0; i < profiledCount; ++i)
            if (profiled[i]->executions > 0)
                fprintf(f, "%" PRIx64 " %" PRIu64 " %" PRIu64 "\n", profiled[i]->vaddr, profiled[i]->instructions,
                        profiled[i]->executions);
        fclose(f);
    }
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info,
                                                               int argc, char** argv) {
    (void)info;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "marks=", 6) == 0) {
            marksPath = argv[i] + 6;
        } else if (strncmp(argv[i], "profile=", 8) == 0) {
            profilePath = argv[i] + 8;
        } else {
            fprintf(stderr, "qemu-instruction-count: unknown argument %s\n", argv[i]);
            return -1;
        }
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, onTranslate);
    qemu_plugin_register_atexit_cb(id, onExit, NULL);
    return 0;
}
