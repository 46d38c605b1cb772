"""A panel that stores on its first load and reads back on every later one: a cookie (set by the
first answer) and an item of local storage. The pages report "stored" and "read"."""

from harness import PAGE_REPORT_JS, html
from shell import PANEL_HOST, PANEL_PATH

STORE_PAGE = """<!doctype html><script>%s
localStorage.setItem("e2e", "kept");
report("stored", {cookie: document.cookie});
</script>""" % PAGE_REPORT_JS

READ_PAGE = """<!doctype html><script>%s
report("read", {cookie: document.cookie, stored: localStorage.getItem("e2e")});
</script>""" % PAGE_REPORT_JS


def route_stored_panel(servers):
    """Routes the panel; returns the list of the cookie header each load of it came with."""
    launches = []

    def panel(request):
        launches.append(request.headers.get("cookie"))
        if len(launches) == 1:
            return html(STORE_PAGE, headers=[
                ("Set-Cookie", "login=e2e; Max-Age=31536000; Path=/; Secure")])
        return html(READ_PAGE)
    servers.route(PANEL_HOST, PANEL_PATH, panel)
    return launches
