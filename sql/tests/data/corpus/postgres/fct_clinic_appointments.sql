with appointments as (
    select * from __ref('stg_clinic__appointments')
),
patients as (
    select * from __ref('stg_clinic__patients')
),
providers as (
    select * from __ref('stg_clinic__providers')
),
locations as (
    select * from __ref('stg_clinic__locations')
),
reminders as (
    select * from __ref('stg_clinic__reminders')
),

reminder_summary as (
    select
        appointment_id,
        count(*) as reminders_sent,
        bool_or(channel = 'sms') as had_sms,
        max(sent_at) as last_reminder_at
    from reminders
    group by appointment_id
),

enriched as (
    select
        a.appointment_id,
        a.patient_id,
        a.provider_id,
        a.location_id,
        a.scheduled_for,
        a.booked_at,
        a.status,
        a.checked_in_at,
        a.seen_at,
        date_part('day', a.scheduled_for - a.booked_at) as lead_days,
        extract(year from age(a.scheduled_for, p.date_of_birth)) as patient_age,
        p.insurance_type,
        pr.specialty,
        l.location_name,
        coalesce(r.reminders_sent, 0) as reminders_sent,
        coalesce(r.had_sms, false) as had_sms,
        a.status = 'no_show' as is_no_show,
        a.seen_at - a.scheduled_for as wait_interval,
        row_number() over (partition by a.patient_id order by a.scheduled_for) as patient_visit_number,
        lag(a.status) over (partition by a.patient_id order by a.scheduled_for) as previous_status
    from appointments a
    join patients p on p.patient_id = a.patient_id
    join providers pr on pr.provider_id = a.provider_id
    join locations l on l.location_id = a.location_id
    left join reminder_summary r on r.appointment_id = a.appointment_id
    where a.scheduled_for >= now() - interval '1 year'
)

select
    date_trunc('month', scheduled_for)::date as month,
    location_name,
    specialty,
    count(*) as appointments,
    count(*) filter (where is_no_show) as no_shows,
    round(100.0 * count(*) filter (where is_no_show) / nullif(count(*), 0), 2) as no_show_rate_pct,
    round(100.0 * count(*) filter (where is_no_show and had_sms) / nullif(count(*) filter (where had_sms), 0), 2) as no_show_rate_with_sms_pct,
    round(100.0 * count(*) filter (where is_no_show and previous_status = 'no_show') / nullif(count(*) filter (where previous_status = 'no_show'), 0), 2) as repeat_no_show_rate_pct,
    avg(extract(epoch from wait_interval) / 60) filter (where seen_at is not null) as avg_wait_minutes,
    percentile_cont(0.9) within group (order by extract(epoch from wait_interval) / 60) as p90_wait_minutes,
    avg(lead_days) as avg_lead_days,
    count(distinct patient_id) filter (where patient_visit_number = 1) as new_patients
from enriched
group by grouping sets ((1, 2, 3), (1, 2), (1))
order by 1, 2 nulls last, 3 nulls last
