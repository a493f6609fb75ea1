with scans as (
    select * from __ref('stg_wms__scan_events')
),
shifts as (
    select * from __ref('stg_hr__shifts')
),
workers as (
    select * from __ref('dim_workers')
)

select
    sh.shift_id,
    sh.worker_id,
    w.team,
    w.role,
    sh.clock_in,
    sh.clock_out,
    datediff(minute, sh.clock_in, sh.clock_out) as shift_minutes,
    count(sc.scan_id) as scans,
    count(distinct sc.order_id) as orders_touched,
    sum(case when sc.scan_type = 'pick' then 1 else 0 end) as picks,
    sum(case when sc.scan_type = 'pack' then 1 else 0 end) as packs,
    round(count(sc.scan_id)::float / nullif(datediff(minute, sh.clock_in, sh.clock_out), 0) * 60, 1) as scans_per_hour,
    max(sc.scanned_at) as last_scan_at,
    datediff(minute, max(sc.scanned_at), sh.clock_out) as idle_minutes_at_end
from shifts sh
join workers w on w.worker_id = sh.worker_id
left join scans sc
    on sc.worker_id = sh.worker_id
    and sc.scanned_at between sh.clock_in and sh.clock_out
where sh.clock_in >= dateadd(week, -8, date_trunc('week', getdate()))
group by 1, 2, 3, 4, 5, 6
