/* One main loop for Ecore and GLib: GLib's default context is prepared,
 * polled and dispatched inside Ecore's select, so GLib timeouts and idles,
 * Ecore timers, fd handlers and thread-safe calls share the main thread. */
#include "tnhost.h"

#include <Ecore.h>
#include <glib.h>
#include <stdlib.h>
#include <sys/select.h>
#include <sys/time.h>

#include <atomic>
#include <vector>

/* Read by other threads (wire.cpp) to know whether the loop can be called. */
static std::atomic<bool> mainloop_ready;
// Kept between iterations so its storage is reused: it starts at 16 entries, grows when a query
// needs more and never shrinks.
static std::vector<GPollFD> mainloop_fds;

static int _tnhost_glib_select(int nfds, fd_set *rfds, fd_set *wfds, fd_set *efds, struct timeval *tv)
{
	/* The iteration's work is done: its durable writes become durable
	 * together before the loop sleeps. */
	_tnhost_durable_flush();
	GMainContext *ctx = g_main_context_default();
	// If another thread owns the default context, this round serves only Ecore's own descriptors
	// and timeout.
	if (!g_main_context_acquire(ctx))
		return select(nfds, rfds, wfds, efds, tv);

	gint max_prio = 0;
	g_main_context_prepare(ctx, &max_prio);

	gint timeout = -1;
	if (mainloop_fds.size() < 16)
		mainloop_fds.resize(16);
	gint n;
	// The query returns how many entries it needs even when they do not fit: 20 against 16 slots
	// grows the array to 20 and asks again.
	while ((n = g_main_context_query(ctx, max_prio, &timeout, mainloop_fds.data(),
					 (gint)mainloop_fds.size())) > (gint)mainloop_fds.size())
		mainloop_fds.resize((size_t)n);

	for (gint i = 0; i < n; i++) {
		GPollFD *p = &mainloop_fds[(size_t)i];
		p->revents = 0;
		if (p->fd < 0 || p->fd >= FD_SETSIZE)
			continue;
		if (p->events & (G_IO_IN | G_IO_HUP | G_IO_ERR))
			FD_SET(p->fd, rfds);
		if (p->events & G_IO_OUT)
			FD_SET(p->fd, wfds);
		if (p->events & G_IO_PRI)
			FD_SET(p->fd, efds);
		// select() takes the highest descriptor plus one, so a GLib descriptor 9 raises an nfds of
		// 6 to 10.
		if (p->fd >= nfds)
			nfds = p->fd + 1;
	}

	struct timeval gtv;
	struct timeval *use = tv;
	// A timeout of -1 means GLib has no deadline and Ecore's stands. Otherwise the shorter wait
	// wins, a null tv counting as endless; 1250 ms becomes 1 s and 250000 us.
	if (timeout >= 0) {
		gtv.tv_sec = timeout / 1000;
		gtv.tv_usec = (timeout % 1000) * 1000;
		if (!tv || timercmp(&gtv, tv, <))
			use = &gtv;
	}

	int ret = select(nfds, rfds, wfds, efds, use);

	// On a timeout or an error the sets are not read and revents stays 0, yet the check below
	// still runs, since GLib timeouts may be due without any descriptor being ready.
	if (ret > 0) {
		for (gint i = 0; i < n; i++) {
			GPollFD *p = &mainloop_fds[(size_t)i];
			if (p->fd < 0 || p->fd >= FD_SETSIZE)
				continue;
			if (FD_ISSET(p->fd, rfds))
				p->revents |= p->events & (G_IO_IN | G_IO_HUP | G_IO_ERR);
			if (FD_ISSET(p->fd, wfds))
				p->revents |= G_IO_OUT;
			if (FD_ISSET(p->fd, efds))
				p->revents |= G_IO_PRI;
		}
	}
	if (g_main_context_check(ctx, max_prio, mainloop_fds.data(), n))
		g_main_context_dispatch(ctx);
	g_main_context_release(ctx);

	return ret;
}

void tnhost_mainloop_init(void)
{
	if (mainloop_ready)
		return;
	setenv("ECORE_NO_SYSTEM_MODULES", "1", 1);
	ecore_init();
	ecore_main_loop_select_func_set(_tnhost_glib_select);
	_tnhost_durable_group();
	// Set last, so a thread that reads true finds Ecore initialised and the select function
	// installed.
	mainloop_ready = true;
}

bool _tnhost_mainloop_ready(void)
{
	return mainloop_ready;
}

// Lives on the stack of tnhost_mainloop_run_until. A timer that ends itself clears its pointer
// here, so the caller deletes only the one still pending.
struct run_until_ctx {
	bool (*cond)(void *);
	void *data;
	Ecore_Timer *poll;
	Ecore_Timer *limit;
};

static Eina_Bool _tnhost_run_until_poll(void *data)
{
	run_until_ctx *ctx = static_cast<run_until_ctx *>(data);
	if (!ctx->cond(ctx->data))
		return ECORE_CALLBACK_RENEW;
	ctx->poll = NULL;
	ecore_main_loop_quit();
	return ECORE_CALLBACK_CANCEL;
}

static Eina_Bool _tnhost_run_until_timeout(void *data)
{
	run_until_ctx *ctx = static_cast<run_until_ctx *>(data);
	ctx->limit = NULL;
	ecore_main_loop_quit();
	return ECORE_CALLBACK_CANCEL;
}

// Runs the loop until cond holds, tested every 5 ms, or the time is up. cond is asked once more at
// the end, so one that turned true just before the limit still counts.
bool tnhost_mainloop_run_until(bool (*cond)(void *data), void *data, int timeout_ms)
{
	tnhost_mainloop_init();
	if (cond(data))
		return true;
	run_until_ctx ctx = {cond, data, NULL, NULL};
	ctx.poll = ecore_timer_add(0.005, _tnhost_run_until_poll, &ctx);
	ctx.limit = ecore_timer_add(timeout_ms / 1000.0, _tnhost_run_until_timeout, &ctx);
	ecore_main_loop_begin();
	if (ctx.poll)
		ecore_timer_del(ctx.poll);
	if (ctx.limit)
		ecore_timer_del(ctx.limit);
	return cond(data);
}
